/*
 * Copies a slot in two writes: a plain insert of the copy, then a save of the whole target row as
 * laid out around it. The drop's instants are read before run_write, so an unreadable start never
 * reaches the database. Inside, the checks and the choice of row come first, the layout is
 * computed from the row as it stood without the copy, and only then is anything written.
 */
#include "ops/slots/duplicate_slot.hh"

#include <string>
#include <utility>
#include <vector>

#include "base/uuid.hh"
#include "ops/slots/target_row.hh"
#include "store/people_checks.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/slots/drop_placement.hh"

namespace tidemarrow::db {
namespace {

constexpr std::string_view kInsertCopy =
    "INSERT INTO slots (id, assignee_id, row_id, sort_order, status, title, description, duration_ms, start_at, "
    "end_at, asana_gid, deadline_at, asana_path, locked, asana_due) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";

Slot copy_of(const Slot& source, const SlotDrop& drop, const std::string& target_row, ZonedMs start_ms) {
  // Whatever is not overwritten below comes from the source, its length included: a two-hour slot
  // dropped at 13:00 gives a two-hour copy at 13:00.
  Slot copy = place_slot(clone_slot(source), start_ms, source.duration_ms);
  copy.id = new_uuid();
  copy.assignee_id = drop.to_assignee_id;
  copy.row_id = target_row;
  copy.sort_order = 0;
  copy.status = SlotStatus::Pending;
  copy.locked = false;
  copy.delta.clear();
  return copy;
}

Status duplicate_locked(Connection& conn, const SlotDrop& drop, const DropInstants& at, ZonedMs now_ms,
                        const Clocks& clocks) {
  TRY(require_person(conn, drop.to_assignee_id));
  auto found = slot_by_id(conn, drop.slot_id);
  if (!found.ok()) return slot_refusal(kSlotNoLongerExists);
  // Any slot may be copied, the past ones too; only the copy may not land in the past.
  if (drops_before_today(at.start_ms, now_ms)) return slot_refusal(kCantChangePast);
  std::optional<std::string_view> dropped_on;
  if (drop.row_id) dropped_on = std::string_view(*drop.row_id);
  TRY_ASSIGN(const std::string target_row, pick_target_row(conn, drop.to_assignee_id, dropped_on));

  const Slot copy = copy_of(*found, drop, target_row, at.start_ms);
  TRY_ASSIGN(std::vector<Slot> row, slots_of_row(conn, target_row));
  // The copy is passed beside the row, which does not hold it yet; a source in the same row takes
  // part like its neighbours.
  const std::vector<Slot> placed =
      place_dropped_slot(conn.calendar(), conn.open_holes(), std::move(row), copy, at.start_ms, at.pointer_ms);

  // Stores the copy as built, not as placed; the save below then writes the row in its laid-out
  // state.
  TRY(conn.execute(kInsertCopy, copy.id, copy.assignee_id, copy.row_id, copy.sort_order, status_name(copy.status),
                   copy.title, copy.description, copy.duration_ms.ms(), stored_time_text(copy.start_at),
                   stored_time_text(copy.end_at), copy.asana_gid, stored_deadline_text(copy.deadline_at),
                   copy.asana_path, 0, copy.asana_due));
  return save_slots(conn, target_row, placed, clocks.utc);
}

}  // namespace

Result<TimelineSnapshot> db_duplicate_slot(DbState& state, const SlotDrop& drop, const SlotActor& actor,
                                           ZonedMs now_ms, const Clocks& clocks) {
  TRY_ASSIGN(const DropInstants at, read_drop_instants(drop));
  return run_write(state, actor.viewer(), clocks,
                   [&](Connection& conn) { return duplicate_locked(conn, drop, at, now_ms, clocks); });
}

}  // namespace tidemarrow::db
