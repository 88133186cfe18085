/*
 * Deletes stored slots behind two guards, Offline and missed, and stamps the change time. The two
 * entry points differ in how they look first: the single delete reads two bare columns and lets an
 * absent slot through, while the task delete loads the whole slot and refuses when that fails.
 * Both end in the same helper, which removes a slot's comments before the slot.
 */
#include "ops/slots/delete_slots.hh"

#include <optional>
#include <string>
#include <vector>

#include "store/meta.hh"
#include "store/slot_queries.hh"

namespace tidemarrow::db {
namespace {

constexpr std::string_view kMissedName = "missed";

Status delete_with_comments(Connection& conn, const std::string& slot_id) {
  TRY(conn.execute("DELETE FROM comments WHERE slot_id = ?1", slot_id));
  return conn.execute("DELETE FROM slots WHERE id = ?1", slot_id);
}

Result<std::optional<std::string>> stored_column(Connection& conn, std::string_view sql, std::string_view slot_id) {
  return conn.query_optional(sql, [](const Statement& row) { return row.text(0); }, slot_id);
}

Status delete_slot_locked(Connection& conn, std::string_view slot_id, const Clocks& clocks) {
  TRY_ASSIGN(const std::optional<std::string> delta,
             stored_column(conn, "SELECT delta FROM slots WHERE id = ?1", slot_id));
  // A non-empty delta is what counts as Offline here; an absent row or an empty text passes.
  if (delta && !delta->empty()) return slot_refusal(kOfflineCantBeRemoved);
  TRY_ASSIGN(const std::optional<std::string> status,
             stored_column(conn, "SELECT status FROM slots WHERE id = ?1", slot_id));
  // Compared as stored text, since no Slot is loaded on this path.
  if (status && *status == kMissedName) return slot_refusal(kOnlyAdminRemovesMissed);
  TRY(delete_with_comments(conn, std::string(slot_id)));
  return touch_updated_at(conn, clocks.utc);
}

Status delete_task_locked(Connection& conn, std::string_view slot_id, const Clocks& clocks) {
  auto found = slot_by_id(conn, slot_id);
  if (!found.ok()) return slot_refusal(kSlotNoLongerExists);
  const Slot& slot = *found;
  if (slot.is_offline()) return slot_refusal(kOfflineCantBeRemoved);
  if (slot.status == SlotStatus::Missed) return slot_refusal(kOnlyAdminRemovesMissed);

  TRY_ASSIGN(const std::vector<Slot> row, slots_of_row(conn, slot.row_id));
  std::vector<std::string> doomed;
  for (const Slot& s : row) {
    // Pieces are matched by task, not by the id given, so any piece that passes the guards names
    // the whole task. With a pending, a missed and a done piece in the row, the pending and the
    // done one go.
    if (s.task_id() == slot.task_id() && s.status != SlotStatus::Missed) doomed.push_back(s.id);
  }
  for (const std::string& id : doomed) TRY(delete_with_comments(conn, id));
  return touch_updated_at(conn, clocks.utc);
}

}  // namespace

Result<TimelineSnapshot> db_delete_slot(DbState& state, std::string_view slot_id, const SlotActor& actor,
                                        const Clocks& clocks) {
  return run_write(state, actor.viewer(), clocks,
                   [&](Connection& conn) { return delete_slot_locked(conn, slot_id, clocks); });
}

Result<TimelineSnapshot> db_delete_task(DbState& state, std::string_view slot_id, const SlotActor& actor,
                                        const Clocks& clocks) {
  return run_write(state, actor.viewer(), clocks,
                   [&](Connection& conn) { return delete_task_locked(conn, slot_id, clocks); });
}

}  // namespace tidemarrow::db
