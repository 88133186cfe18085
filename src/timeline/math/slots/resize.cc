/*
 * Works out a slot's new length in two steps, first rounding the request to the grid and then
 * cutting it at the nearest fixed obstacle, and hands the row to the scheduling pass. It edits a
 * sorted clone, so the caller's row is unchanged, while the open holes are passed on by reference.
 */
#include "timeline/math/slots/resize.hh"

#include <algorithm>
#include <optional>
#include <string>

#include "timeline/math/orderings/orderings_collects.hh"
#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/orderings/orderings_spans.hh"
#include "timeline/math/pass/scheduling_pass.hh"
#include "timeline/math/slots/tail_move.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {

namespace {

// The earliest start of a fixed obstacle strictly after `start`.
std::optional<ZonedMs> next_fixed_start(const std::vector<Slot>& obstacles, const Slot& resized, ZonedMs start) {
  std::optional<ZonedMs> limit;
  for (const Slot& s : obstacles) {
    if (!s.is_fixed() || s.id == resized.id) continue;
    if (s.start_at <= start) continue;
    if (!limit || s.start_at < *limit) limit = s.start_at;
  }
  return limit;
}

}  // namespace

Duration snap_length(Duration requested, Duration snap) {
  // On a 15-minute grid, 40 minutes becomes 45, and 5 minutes rounds to zero and is lifted to 15.
  return std::max(snap_to_grid(requested, snap), std::max(snap, kOneQuantum));
}

std::vector<Slot> resize_slot(const TeamCalendar& cal, OpenHoles& holes, const std::vector<Slot>& row, std::string_view slot_id,
                              Duration requested, Duration snap_ms) {
  std::vector<Slot> sorted = clone_slots(row);
  sort_slots_by_order_then_id(sorted);

  const auto resized = std::find_if(sorted.begin(), sorted.end(), [&](const Slot& s) { return s.id == slot_id; });
  if (resized == sorted.end()) return raise_lengths_in_place(std::move(sorted));

  // Raised before it is used as a divisor below, so a zero or negative snap does no harm.
  const Duration snap = std::max(snap_ms, kOneQuantum);
  const ZonedMs start = resized->start_at;
  Duration length = snap_length(requested, snap);

  if (const auto limit = next_fixed_start(collect_obstacles_for(sorted, *resized), *resized, start)) {
    if (saturating_add(start, length) > *limit) {
      const Duration room = *limit - start;
      // With 50 minutes of room and a 15-minute snap the length is 45; with 20 minutes and a
      // 30-minute snap it is the full 20.
      length = room >= snap ? room / snap * snap : room;
      length = std::max(length, kOneQuantum);
    }
  }

  *resized = place_slot(*resized, start, length);
  std::vector<std::string> pinned;
  if (resized->is_fixed()) pinned.push_back(resized->id);
  return schedule_rows(cal, holes, std::move(sorted), pinned);
}

}  // namespace tidemarrow
