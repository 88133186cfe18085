/*
 * Splits an Offline slot at a given moment or merges two of them, both along one path. Each entry
 * point opens a write and passes change_offline_row a function from the old row to the new one;
 * the shared part finds the slot, applies that function, checks the planning edge and saves.
 */
#include "ops/offline/delta_split_merge.hh"

#include <functional>
#include <vector>

#include "store/planning_edge.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "store/sql/db_error.hh"
#include "timeline/math/offline/offline_spans.hh"
#include "timeline/math/offline/offline_split_merge.hh"

namespace tidemarrow::db {
namespace {

using RowChange = std::function<Result<std::vector<Slot>>(std::vector<Slot> row)>;

// Checks only that `slot_id` is stored and Offline; any further rule of a split or merge is left
// to `change`, whose error ends the call before anything is saved.
Status change_offline_row(Connection& conn, std::string_view slot_id, AdminClaim admin, ZonedMs now_ms,
                          const Clocks& clocks, const RowChange& change) {
  auto found = slot_by_id(conn, slot_id);
  if (!found.ok() && found.error_text() == kQueryReturnedNoRows) return slot_refusal(kSlotNoLongerExists);
  TRY_ASSIGN(const Slot slot, std::move(found));
  if (!slot.is_offline()) return slot_refusal(kNotAnOfflineSlot);

  TRY_ASSIGN(const std::vector<Slot> before, slots_of_row(conn, slot.row_id));
  // `change` takes its row by value, so `before` stays as stored for the comparison below.
  TRY_ASSIGN(const std::vector<Slot> after, change(before));

  if (admin != AdminClaim::Held) {
    TRY(check_planning_edge(conn.calendar(), before, after, now_ms, PlanningEdge::Applies, read_planning_edge(conn)));
  }
  return save_slots(conn, slot.row_id, after, clocks.utc);
}

}  // namespace

Result<TimelineSnapshot> db_split_delta(DbState& state, std::string_view slot_id, ZonedMs at_ms, AdminClaim admin,
                                        const SlotActor& actor, ZonedMs now_ms, const Clocks& clocks) {
  return run_write(state, actor.viewer(), clocks, [&](Connection& conn) {
    return change_offline_row(conn, slot_id, admin, now_ms, clocks, [&](std::vector<Slot> row) {
      return split_offline_slot(conn.calendar(), std::move(row), slot_id, at_ms);
    });
  });
}

Result<TimelineSnapshot> db_merge_deltas(DbState& state, std::string_view slot_id, std::string_view other_id,
                                         AdminClaim admin, const SlotActor& actor, ZonedMs now_ms,
                                         const Clocks& clocks) {
  return run_write(state, actor.viewer(), clocks, [&](Connection& conn) {
    return change_offline_row(conn, slot_id, admin, now_ms, clocks, [&](std::vector<Slot> row) {
      // The row is the one that holds `slot_id`, so `other_id` can only be matched against slots
      // of that same row.
      return merge_offline_slots(conn.calendar(), std::move(row), slot_id, other_id);
    });
  });
}

}  // namespace tidemarrow::db
