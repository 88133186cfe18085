/*
 * Drops the holes that the loaded slots no longer support. holes_still_open groups the slots by
 * row, because a hole is judged against the other slots of a row, and passes is_hole_still_open to
 * collect_stale_holes as the test. The ids that come back are removed from a copy, so the caller's
 * holes stay as they were.
 */
#include "timeline/math/pass/open_holes.hh"

#include <algorithm>

#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/orderings/orderings_collects.hh"
#include "timeline/math/orderings/orderings_keys.hh"

namespace tidemarrow {

bool is_hole_still_open(const TeamCalendar& cal, const std::vector<Slot>& row_slots, const std::string& slot_id) {
  const auto piece = std::find_if(row_slots.begin(), row_slots.end(),
                                  [&](const Slot& s) { return s.id == slot_id && is_movable(s); });
  if (piece == row_slots.end()) return false;

  const ZonedMs end = slot_span(*piece).end;
  const std::string& task = piece->task_id();

  const bool later_piece = std::any_of(row_slots.begin(), row_slots.end(), [&](const Slot& s) {
    // The comparison is strict because a piece that starts exactly at the end leaves no gap.
    return s.id != piece->id && is_movable(s) && s.task_id() == task && s.start_at > end;
  });
  if (!later_piece) return false;

  if (is_day_off(cal, piece->assignee_id, day_window_ms(cal, piece->assignee_id, end).day)) return false;

  const bool end_covered = std::any_of(row_slots.begin(), row_slots.end(), [&](const Slot& s) {
    if (s.task_id() == task) return false;
    const Span span = slot_span(s);
    // With the end at 100, a slot over [100, 130) covers it and one over [70, 100) does not.
    return span.start <= end && span.end > end;
  });
  return !end_covered;
}

OpenHoles holes_still_open(const TeamCalendar& cal, const OpenHoles& holes, const std::vector<Slot>& loaded_slots) {
  if (holes.empty()) return holes;
  SlotsByRow rows;
  for (const Slot& s : loaded_slots) rows[s.row_id].push_back(s);
  OpenHoles kept = holes;
  kept.remove(collect_stale_holes(holes.ids(), loaded_slots, rows,
                                  [&cal](const std::vector<Slot>& row, const std::string& hole_id) {
                                    return is_hole_still_open(cal, row, hole_id);
                                  }));
  return kept;
}

}  // namespace tidemarrow
