#include "timeline/math/slots/tail_move.hh"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

#include "timeline/math/orderings/orderings_collects.hh"
#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/pass/scheduling_pass.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {

namespace {

// A double taken back to 64 bits without undefined behaviour: held at the
// ends of the range, and 0 for a value that is not a number.
std::int64_t saturating_from_double(double v) {
  if (std::isnan(v)) return 0;
  // 2^63 is exactly representable; every double below it converts safely.
  constexpr double kLimit = 9223372036854775808.0;
  if (v >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (v < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// b - a, held at the ends of the range.
Duration saturating_difference(ZonedMs a, ZonedMs b) {
  std::int64_t out = 0;
  if (!__builtin_sub_overflow(b.ms(), a.ms(), &out)) return Duration(out);
  return Duration(a.ms() < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min());
}

std::int64_t snapped(std::int64_t value_ms, Duration snap) {
  const double grid = static_cast<double>(std::max(snap, kOneQuantum).ms());
  return saturating_from_double(std::round(static_cast<double>(value_ms) / grid) * grid);
}

}  // namespace

Duration snap_to_grid(Duration value, Duration snap) { return Duration(snapped(value.ms(), snap)); }
ZonedMs snap_to_grid(ZonedMs value, Duration snap) { return ZonedMs(snapped(value.ms(), snap)); }

std::vector<Slot> move_tail_to(const TeamCalendar& cal, OpenHoles& holes, const std::vector<Slot>& row, std::string_view edited_id,
                               std::optional<ZonedMs> tail_start, Duration snap) {
  std::vector<Slot> sorted = clone_slots(row);
  sort_slots_by_order_then_id(sorted);

  const auto edited = std::find_if(sorted.begin(), sorted.end(), [&](const Slot& s) { return s.id == edited_id; });
  if (edited == sorted.end()) return raise_lengths_in_place(std::move(sorted));
  const auto k = static_cast<std::size_t>(edited - sorted.begin());

  const ZonedMs old_start = edited->start_at;
  ZonedMs new_start = snap_to_grid(tail_start.value_or(old_start), snap);
  // Whatever precedes the slot in row order, fixed or Offline, bounds it.
  if (k > 0) new_start = std::max(new_start, sorted[k - 1].end_at);

  const std::string pinned = edited->id;
  std::vector<Slot> shifted = shift_tail_in_place(std::move(sorted), k, saturating_difference(old_start, new_start));
  return schedule_rows(cal, holes, std::move(shifted), {pinned});
}

}  // namespace tidemarrow
