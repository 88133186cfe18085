/*
 * Hands a task over by planning first and writing second. The old person's slots from all their
 * rows are split into pieces that leave, records that stay and the length still to plan; one
 * arriving slot of that length is laid into the target row in memory. The caller's lock has to
 * cover the whole call, since this plan rests on reads made before the transaction opens.
 */
#include "ops/slots/hand_over_task.hh"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ops/slot_command_frame.hh"
#include "store/meta.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "store/sql/row_collect.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/slots/drop_placement.hh"
#include "timeline/math/slots/move_records.hh"

namespace tidemarrow::db {
namespace {

// The old person's rows in order. Rows that cannot be read are passed over;
// only a query that cannot run at all is a failure.
Result<std::vector<std::string>> rows_of_person(Connection& conn, std::string_view person_id) {
  return query_rows(conn, "SELECT id FROM person_rows WHERE assignee_id = ?1 ORDER BY sort_order", RowPolicy::Skip,
                    [](const Statement& row) { return row.text(0); }, person_id);
}

Slot arriving_slot(const Slot& moved, const TaskHandOver& h, Duration length_ms) {
  // The length is the split's, not the slot's own: with five hours still to plan, a two-hour piece
  // arrives as one five-hour slot.
  Slot arriving = place_slot(clone_slot(moved), h.start_ms, length_ms);
  arriving.assignee_id = h.to_person_id;
  arriving.row_id = h.target_row_id;
  arriving.part_of.clear();
  arriving.missed = 0;
  arriving.locked = false;
  return arriving;
}

// An old row without the pieces that left, with the records that stay in
// it, in start order and numbered from 0.
std::vector<Slot> tidied_old_row(std::vector<Slot> row, const std::string& row_id,
                                 const std::unordered_set<std::string>& piece_ids, const MoveSplit& split) {
  // Pieces go out before records come in, so a record that bears a piece's id is not dropped. If B
  // leaves A, B, C and a done record R starts between A and C, the row becomes A, R, C with orders
  // 0, 1, 2.
  std::erase_if(row, [&](const Slot& s) { return piece_ids.contains(s.id); });
  for (const Slot& r : split.done_records) {
    if (r.row_id == row_id) row.push_back(r);
  }
  for (const Slot& r : split.missed_records) {
    if (r.row_id == row_id) row.push_back(r);
  }
  sort_slots_by_start(row);
  for (std::size_t i = 0; i < row.size(); ++i) row[i].sort_order = static_cast<std::int64_t>(i);
  return row;
}

}  // namespace

Status move_slot_to_row(Connection& conn, const Slot& moved, const TaskHandOver& h, const UtcClock& clock) {
  TRY_ASSIGN(const std::vector<std::string> old_rows, rows_of_person(conn, moved.assignee_id));
  std::vector<Slot> person_slots;
  for (const std::string& row_id : old_rows) {
    TRY_ASSIGN(std::vector<Slot> row, slots_of_row(conn, row_id));
    std::move(row.begin(), row.end(), std::back_inserter(person_slots));
  }
  const MoveSplit split = split_off_records_for_move(person_slots, moved, h.now_ms);
  const std::unordered_set<std::string> piece_ids(split.piece_ids.begin(), split.piece_ids.end());

  const Slot arriving = arriving_slot(moved, h, split.length_to_plan_ms);
  TRY_ASSIGN(std::vector<Slot> target, slots_of_row(conn, h.target_row_id));
  // The arriving slot is passed on its own, so an entry with its id left here would put it in the
  // layout twice.
  std::erase_if(target, [&](const Slot& s) { return s.id == moved.id; });
  const std::vector<Slot> placed =
      place_dropped_slot(conn.calendar(), conn.open_holes(), std::move(target), arriving, h.start_ms, h.pointer_ms);

  return write_in_transaction(conn, [&]() -> Status {
    for (const std::string& piece_id : split.piece_ids) {
      if (piece_id == moved.id) continue;
      TRY(conn.execute("UPDATE comments SET slot_id = ?1 WHERE slot_id = ?2", moved.id, piece_id));
    }
    TRY(conn.execute("UPDATE slots SET assignee_id = ?1, row_id = ?2, part_of = '', locked = 0 WHERE id = ?3",
                     h.to_person_id, h.target_row_id, moved.id));
    TRY(save_slots(conn, h.target_row_id, placed, clock));
    for (const std::string& row_id : old_rows) {
      // Read again inside the transaction, because the moved slot has changed rows since the first
      // read.
      TRY_ASSIGN(std::vector<Slot> row, slots_of_row(conn, row_id));
      TRY(save_slots(conn, row_id, tidied_old_row(std::move(row), row_id, piece_ids, split), clock));
    }
    for (const Slot& r : split.missed_records) {
      TRY(conn.execute("UPDATE slots SET status = 'missed', missed = 0, locked = 0, part_of = '' WHERE id = ?1",
                       r.id));
    }
    for (const Slot& r : split.done_records) {
      // Done time is start plus duration: 10:00 and two hours give 12:00. The addition stops at
      // the limit instead of overflowing.
      TRY(conn.execute("UPDATE slots SET done_at = ?1 WHERE id = ?2", saturating_add(r.start_at, r.duration_ms).ms(),
                       r.id));
    }
    return touch_updated_at(conn, clock);
  });
}

}  // namespace tidemarrow::db
