/*
 * Splits a task's pieces at the present instant into history and work left. The pieces are
 * gathered first and sorted by start, then each goes one of three ways: overdue, partly worked, or
 * untouched. Each way adds to one running length, and the input slots are only read.
 */
#include "timeline/math/slots/move_records.hh"

#include <algorithm>
#include <utility>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {

namespace {

// Used when no work is left, as when the only piece was started and its end has passed.
constexpr Duration kFallbackLength = kOneHour;

bool belongs_to_moved_task(const Slot& slot, const Slot& moved) {
  if (slot.is_offline() || !is_active_status(slot.status)) return false;
  return slot.id == moved.id || slot.task_id() == moved.task_id() ||
         (moved.is_linked() && slot.asana_gid == moved.asana_gid);
}

std::vector<Slot> pieces_of_move(const std::vector<Slot>& person_slots, const Slot& moved) {
  std::vector<Slot> pieces;
  if (is_active_status(moved.status)) {
    for (const Slot& slot : person_slots) {
      if (belongs_to_moved_task(slot, moved)) pieces.push_back(slot);
    }
  }
  // The moved slot is added when it is inactive or absent from the person's slots, so the list is
  // never empty.
  const bool has_moved = std::any_of(pieces.begin(), pieces.end(), [&](const Slot& s) { return s.id == moved.id; });
  if (!has_moved) pieces.push_back(moved);
  sort_slots_by_start(pieces);
  return pieces;
}

// Pending or returned work that ended with its deadline passed.
bool ended_overdue(const Slot& piece, ZonedMs now_ms) {
  if (piece.status != SlotStatus::Pending && piece.status != SlotStatus::Return) return false;
  // A piece ending exactly now counts as ended.
  if (slot_span(piece).end > now_ms) return false;
  return piece.deadline_at && piece.deadline_at.at() <= now_ms;
}

// Keeps the piece's full span, since its whole length is recorded as missed.
Slot missed_record(const Slot& piece, ZonedMs start_ms) {
  Slot record = clone_slot(piece);
  record.id = missed_record_id(piece, start_ms);
  record.status = SlotStatus::Missed;
  record.locked = false;
  record.part_of.clear();
  record.missed = 0;
  return record;
}

// Callers need a cut after the start; otherwise the record would have no length.
Slot done_record(const Slot& piece, ZonedMs start_ms, ZonedMs cut_ms) {
  Slot record = place_slot(piece, start_ms, cut_ms - start_ms);
  record.id = done_record_id(piece, start_ms);
  record.status = SlotStatus::Done;
  record.locked = false;
  record.part_of.clear();
  return record;
}

}  // namespace

// The id depends only on the piece and its start, so the same input gives the same id again.
std::string done_record_id(const Slot& piece, ZonedMs start_ms) {
  return piece.id + "-done-" + std::to_string(start_ms.ms());
}

std::string missed_record_id(const Slot& piece, ZonedMs start_ms) {
  return piece.id + "-missed-" + std::to_string(start_ms.ms());
}

MoveSplit split_off_records_for_move(const std::vector<Slot>& person_slots, const Slot& moved, ZonedMs now_ms) {
  MoveSplit split;
  Duration running;
  for (const Slot& piece : pieces_of_move(person_slots, moved)) {
    split.piece_ids.push_back(piece.id);
    const Span span = slot_span(piece);
    if (ended_overdue(piece, now_ms)) {
      // The record keeps the history; the work itself still travels.
      split.missed_records.push_back(missed_record(piece, span.start));
      running = saturating_add(running, span.length());
    } else if (piece.status == SlotStatus::Started && span.start < now_ms) {
      // For a piece at 9-12 moved at 10, the record covers 9-10 and two hours travel on. Moved at
      // 13, the cut is held at 12 and nothing is left to add.
      const ZonedMs cut = std::min(now_ms, span.end);
      split.done_records.push_back(done_record(piece, span.start, cut));
      running = saturating_add(running, span.end - cut);
    } else {
      // Started work whose start is not yet past also comes here, which avoids an empty done
      // record.
      running = saturating_add(running, span.length());
    }
  }
  split.length_to_plan_ms = running > Duration(0) ? running : kFallbackLength;
  return split;
}

}  // namespace tidemarrow
