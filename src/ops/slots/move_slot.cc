#include "ops/slots/move_slot.hh"

#include <utility>
#include <vector>

#include "timeline/types/time_json.hh"
#include "ops/slots/hand_over_task.hh"
#include "ops/slots/target_row.hh"
#include "ops/slots/written_row.hh"
#include "store/meta.hh"
#include "store/people_checks.hh"
#include "store/row_store.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/slots/drop_placement.hh"

namespace tidemarrow::db {
namespace {

constexpr std::string_view kGuardAction = "moved";

// Renumbers the row from 0 in stored order without the moved slot; the row
// is not re-planned.
Status renumber_left_row(Connection& conn, std::string_view row_id, std::string_view moved_id) {
  TRY_ASSIGN(const std::vector<Slot> row, slots_of_row(conn, row_id));
  std::int64_t position = 0;
  for (const Slot& s : row) {
    if (s.id == moved_id) continue;
    TRY(conn.execute("UPDATE slots SET sort_order = ?1 WHERE id = ?2", position++, s.id));
  }
  return {};
}

Status move_within_person(Connection& conn, const Slot& slot, const std::string& target_row,
                          const DropInstants& at, const UtcClock& clock) {
  const std::string old_row = slot.row_id;
  std::optional<std::vector<Slot>> stored;
  std::optional<HeldStill> held;
  TRY(write_in_transaction(conn, [&]() -> Status {
    // A drop within the slot's own row writes nothing before the save: the
    // slot is already stored there, and a save that leaves it where it was
    // leaves the row untouched.
    if (old_row != target_row) {
      TRY(conn.execute("UPDATE slots SET assignee_id = ?1, row_id = ?2 WHERE id = ?3", slot.assignee_id, target_row,
                       slot.id));
    }
    // The target row is read once, with the moved slot already in it, for
    // both the drop's lay-out and the save over it.
    TRY_ASSIGN(RowRead read, read_row(conn, target_row));
    std::erase_if(read.slots, [&](const Slot& s) { return s.id == slot.id; });
    Slot moving = slot;
    moving.row_id = target_row;
    LaidRow placed = place_dropped_row(conn.calendar(), conn.open_holes(), std::move(read.slots), moving, at.start_ms,
                                       at.pointer_ms);
    TRY_ASSIGN(stored, save_row_as_read(conn, target_row, placed.slots, read.as_stored, {}, clock));
    held = held_still(conn, std::move(placed));
    if (old_row == target_row) return Status();  // the save stamped "updated_at"
    TRY(renumber_left_row(conn, old_row, slot.id));
    return touch_updated_at(conn, clock);
  }));
  hand_written_row(conn, target_row, std::move(stored), std::move(held));
  return {};
}

Result<TimelineSnapshot> move_locked(Connection& conn, const SlotDrop& drop, const DropInstants& at,
                                     const SlotActor& actor, ZonedMs now_ms, const Clocks& clocks) {
  TRY(require_person(conn, drop.to_assignee_id));
  auto found = slot_by_id(conn, drop.slot_id);
  if (!found.ok()) return slot_refusal(kSlotNoLongerExists);
  Slot slot = std::move(found).value();
  if (is_closed_past(slot, now_ms) || drops_before_today(at.start_ms, now_ms)) return slot_refusal(kCantChangePast);
  if (slot.locked || slot.status == SlotStatus::Missed)
    return make_error(slot_guard_message(slot.locked, slot.status, kGuardAction));
  if (slot.is_offline()) return slot_refusal(kOfflineStaysInPlace);
  if (slot.estimate) {
    TRY(clear_estimate(conn, slot));
    slot.estimate = false;
  }

  std::optional<std::string_view> dropped_on;
  if (drop.row_id) dropped_on = std::string_view(*drop.row_id);
  TRY_ASSIGN(const std::string target_row, pick_target_row(conn, drop.to_assignee_id, dropped_on));

  if (slot.assignee_id != drop.to_assignee_id) {
    const TaskHandOver hand_over{drop.to_assignee_id, target_row, at.start_ms, at.pointer_ms, now_ms};
    TRY(move_slot_to_row(conn, slot, hand_over, clocks.utc));
  } else {
    TRY(move_within_person(conn, slot, target_row, at, clocks.utc));
  }
  return answer_snapshot(conn, actor, clocks);
}

}  // namespace

Result<DropInstants> read_drop_instants(const SlotDrop& drop) {
  if (drop.start_at == kUnreadableTime) return slot_refusal(kInvalidSlotTime);
  return DropInstants{drop.start_at, drop.pointer_at.value_or(drop.start_at)};
}

Result<TimelineSnapshot> db_move_slot(DbState& state, const SlotDrop& drop, const SlotActor& actor,
                                      ZonedMs now_ms, const Clocks& clocks) {
  TRY_ASSIGN(const DropInstants at, read_drop_instants(drop));
  // Not one unit: the cleared estimate stays when the move is refused.
  return run_locked(state, [&](Connection& conn) { return move_locked(conn, drop, at, actor, now_ms, clocks); });
}

}  // namespace tidemarrow::db
