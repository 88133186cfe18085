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

// The earliest start of a fixed obstacle strictly after `start`; obstacles
// whose start does not read never limit.
std::optional<std::int64_t> next_fixed_start(const std::vector<Slot>& obstacles, const Slot& resized,
                                             std::int64_t start) {
  std::optional<std::int64_t> limit;
  for (const Slot& s : obstacles) {
    if (!s.is_fixed() || s.id == resized.id) continue;
    const auto s_start = parse_iso_ms(s.start_at);
    if (!s_start || *s_start <= start) continue;
    if (!limit || *s_start < *limit) limit = *s_start;
  }
  return limit;
}

}  // namespace

std::int64_t snap_length(std::int64_t requested_ms, std::int64_t snap_ms) {
  return std::max(snap_to_grid(requested_ms, snap_ms), std::max(snap_ms, kQuantumMs));
}

std::vector<Slot> resize_slot(const TeamCalendar& cal, OpenHoles& holes, const std::vector<Slot>& row, std::string_view slot_id,
                              std::int64_t requested_ms, std::int64_t snap_ms) {
  std::vector<Slot> sorted = clone_slots(row);
  sort_slots_by_order_then_id(sorted);

  const auto resized = std::find_if(sorted.begin(), sorted.end(), [&](const Slot& s) { return s.id == slot_id; });
  if (resized == sorted.end()) return raise_lengths_in_place(std::move(sorted));

  const std::int64_t snap = std::max(snap_ms, kQuantumMs);
  const std::int64_t start = slot_start_ms(*resized);
  std::int64_t length = snap_length(requested_ms, snap);

  if (const auto limit = next_fixed_start(collect_obstacles_for(sorted, *resized), *resized, start)) {
    if (saturating_add(start, length) > *limit) {
      const std::int64_t room = *limit - start;
      length = room >= snap ? room / snap * snap : room;
      length = std::max(length, kQuantumMs);
    }
  }

  *resized = place_slot(*resized, start, length);
  std::vector<std::string> pinned;
  if (resized->is_fixed()) pinned.push_back(resized->id);
  return schedule_rows(cal, holes, std::move(sorted), pinned);
}

}  // namespace tidemarrow
