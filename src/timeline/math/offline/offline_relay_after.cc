/*
 * Lays working slots again, one after another, with two positions moving side by side: `from`
 * walks the old layout and `cursor` the new one. For each slot the idle time before it is measured
 * in the old row, spent in the new one, and then the slot itself is placed. The slots must come in
 * their old order, because each lead is counted from the end of those before it.
 */
#include "timeline/math/offline/offline_relay_after.hh"

#include <algorithm>
#include <string>

#include "timeline/math/calendar/fitting.hh"
#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {

std::vector<Slot> relay_after_offline_change(const TeamCalendar& cal, const std::vector<Slot>& prior_row,
                                             std::vector<Slot> output, std::vector<Slot> movable,
                                             ZonedMs cursor_ms, ZonedMs from_ms) {
  std::vector<Span> prior_fixed;
  IdSet used;
  for (const Slot& s : prior_row) {
    if (s.is_fixed()) prior_fixed.push_back(slot_span(s));
    used.insert(s.id);
  }
  std::vector<Span> cutting;
  std::vector<Span> skipped;
  for (const Slot& s : output) {
    used.insert(s.id);
    // The first test wins: a locked slot that is also Done counts as cutting, not as skipped.
    if (s.locked || s.status == SlotStatus::Blocked || s.status == SlotStatus::Reserved) {
      cutting.push_back(slot_span(s));
    } else if (s.status == SlotStatus::Done || s.status == SlotStatus::Missed) {
      skipped.push_back(slot_span(s));
    }
  }
  const std::string person = prior_row.empty() ? std::string() : prior_row.front().assignee_id;

  ZonedMs cursor = cursor_ms;
  ZonedMs from = from_ms;
  for (Slot& moved : movable) {
    const ZonedMs s = moved.start_at;
    const Duration d = slot_length(moved);
    Duration fixed_time;
    for (const Span& f : prior_fixed) {
      // Each fixed span is clipped to the stretch from `from` to the slot's start. With `from` at
      // 09:00, a start at 13:00 and a fixed slot 10:00-12:00, 2 of the 4 hours are fixed and the
      // lead is 2 hours.
      fixed_time += std::max(Duration(0), std::min(s, f.end) - std::max(f.start, from));
    }
    const Duration lead = s - from - fixed_time;
    if (lead > Duration(0)) {
      const std::vector<Span> idle = fit_in_working_time(cal, person, cursor, lead, cutting, skipped, DaysOff::Respect);
      if (!idle.empty()) cursor = idle.back().end;
    }
    const std::vector<Span> pieces = fit_in_working_time(cal, person, cursor, d, cutting, skipped, DaysOff::Respect);
    // Moves on even if the slot finds no place, so the next lead doesn't count this slot's time as
    // idle; `max` stops an overlapping slot from pulling it back.
    from = std::max(from, saturating_add(s, d));
    if (pieces.empty()) {
      // No working time within the search limit: keep the work where it was.
      output.push_back(std::move(moved));
      continue;
    }
    cursor = pieces.back().end;
    const std::string task = moved.task_id();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      Slot piece = place_slot(moved, pieces[i].start, pieces[i].length());
      // The first piece keeps the slot's own id.
      if (i > 0) {
        piece.id = unique_piece_id(moved, pieces[i].start, used);
        piece.part_of = task;
      }
      output.push_back(std::move(piece));
    }
  }
  return output;
}

}  // namespace tidemarrow
