/*
 * Deletes one missed slot and its comments. The checks run from the slot and its status to the two
 * people and the permission, and a refusal at any of them returns before the first write. The
 * deletes and the updated_at stamp share one transaction, and the snapshot for the actor is read
 * after it.
 */
#include "timeline/db/delete_cancelled.hh"

#include <optional>
#include <string>

#include "timeline/db/meta.hh"
#include "timeline/db/people_zones.hh"
#include "timeline/db/slot_queries.hh"

namespace tidemarrow::db {
namespace {

// A query that fails gives false, so an error withholds the right instead of granting it.
bool stored_as_general_admin(Connection& conn, std::string_view person_id) {
  auto flag = conn.query_one("SELECT general_admin FROM assignees WHERE id = ?1",
                             [](const Statement& row) { return row.integer(0); }, person_id);
  return flag.ok() && *flag != 0;
}

Result<TimelineSnapshot> delete_cancelled_locked(Connection& conn, std::string_view slot_id,
                                                 std::string_view by_assignee_id, bool general_admin,
                                                 const SlotActor& actor, const Clocks& clocks) {
  auto found = slot_by_id(conn, slot_id);
  if (!found.ok()) return slot_refusal(kSlotNoLongerExists);
  const Slot& slot = *found;
  if (slot.status != SlotStatus::Missed) return slot_refusal("Only a missed piece can be removed this way");

  // Both people are looked up before the permission test, also for a
  // general admin.
  TRY_ASSIGN(const TeamAndAdmin owner, team_and_admin_of(conn, slot.assignee_id));
  TRY_ASSIGN(const TeamAndAdmin acting, team_and_admin_of(conn, by_assignee_id));

  const std::optional<std::string_view> signed_in = actor.person_id();
  // From here on by_assignee_id is the signed-in person, so the tests below may rely on it. An
  // actor without a person id is refused as well.
  if (!signed_in || *signed_in != by_assignee_id) return slot_refusal(kOnlyAdminRemovesMissed);
  const bool as_general_admin = general_admin && stored_as_general_admin(conn, by_assignee_id);
  // Without the empty test, an admin in no department would match an owner in no department, as
  // two empty ids are equal.
  const bool as_department_admin = acting.admin && !acting.team_id.empty() && acting.team_id == owner.team_id;
  if (!as_general_admin && !as_department_admin) return slot_refusal(kOnlyAdminRemovesMissed);

  TRY(write_in_transaction(conn, [&]() -> Status {
    // Comments name their slot by slot_id, so they go first and none is left pointing at a removed
    // slot.
    TRY(conn.execute("DELETE FROM comments WHERE slot_id = ?1", slot.id));
    TRY(conn.execute("DELETE FROM slots WHERE id = ?1", slot.id));
    return touch_updated_at(conn, clocks.utc);
  }));
  return answer_snapshot(conn, actor, clocks);
}

}  // namespace

Result<TimelineSnapshot> db_delete_cancelled(DbState& state, std::string_view slot_id,
                                             std::string_view by_assignee_id, bool general_admin,
                                             const SlotActor& actor, const Clocks& clocks) {
  return run_locked_slot_command(state, [&](Connection& conn) {
    return delete_cancelled_locked(conn, slot_id, by_assignee_id, general_admin, actor, clocks);
  });
}

}  // namespace tidemarrow::db
