/*
 * Deletes one missed slot with its comments after a chain of refusals, each of which returns
 * before anything is written. The decision in `removal` is consulted only once the slot is known
 * to be stored and missed, so those two answers win over a rights refusal.
 */
#include "ops/slots/delete_cancelled.hh"

#include "store/meta.hh"
#include "store/slot_queries.hh"

namespace tidemarrow::db {
namespace {

Status delete_cancelled_locked(Connection& conn, std::string_view slot_id, MissedRecordRemoval removal,
                               const Clocks& clocks) {
  auto found = slot_by_id(conn, slot_id);
  if (!found.ok()) return slot_refusal(kSlotNoLongerExists);
  const Slot& slot = *found;
  if (slot.status != SlotStatus::Missed) return slot_refusal("Only a missed piece can be removed this way");

  if (removal == MissedRecordRemoval::UnknownPerson) return slot_refusal("Unknown person");
  // Every value but Allowed stops here; UnknownPerson is tested above so that it keeps its own
  // message.
  if (removal != MissedRecordRemoval::Allowed) return slot_refusal(kOnlyAdminRemovesMissed);

  TRY(conn.execute("DELETE FROM comments WHERE slot_id = ?1", slot.id));
  TRY(conn.execute("DELETE FROM slots WHERE id = ?1", slot.id));
  return touch_updated_at(conn, clocks.utc);
}

}  // namespace

Result<TimelineSnapshot> db_delete_cancelled(DbState& state, std::string_view slot_id, MissedRecordRemoval removal,
                                             const SlotActor& actor, const Clocks& clocks) {
  return run_write(state, actor.viewer(), clocks,
                   [&](Connection& conn) { return delete_cancelled_locked(conn, slot_id, removal, clocks); });
}

}  // namespace tidemarrow::db
