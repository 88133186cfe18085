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

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

std::int64_t snap_to_grid(std::int64_t value_ms, std::int64_t snap_ms) {
  const double snap = static_cast<double>(std::max(snap_ms, kQuantumMs));
  return saturating_from_double(std::round(static_cast<double>(value_ms) / snap) * snap);
}

std::vector<Slot> move_tail_to(const TeamCalendar& cal, OpenHoles& holes, const std::vector<Slot>& row, std::string_view edited_id,
                               std::string_view tail_start_at, std::int64_t snap_ms) {
  std::vector<Slot> sorted = clone_slots(row);
  sort_slots_by_order_then_id(sorted);

  const auto edited = std::find_if(sorted.begin(), sorted.end(), [&](const Slot& s) { return s.id == edited_id; });
  if (edited == sorted.end()) return raise_lengths_in_place(std::move(sorted));
  const auto k = static_cast<std::size_t>(edited - sorted.begin());

  const std::int64_t old_start = slot_start_ms(*edited);
  const std::int64_t wanted = parse_iso_ms(tail_start_at).value_or(old_start);
  std::int64_t new_start = snap_to_grid(wanted, snap_ms);
  // Whatever precedes the slot in row order, fixed or Offline, bounds it.
  if (k > 0) {
    if (const auto previous_end = parse_iso_ms(sorted[k - 1].end_at)) new_start = std::max(new_start, *previous_end);
  }

  const std::string pinned = edited->id;
  std::vector<Slot> shifted = shift_tail_in_place(std::move(sorted), k, saturating_sub(new_start, old_start));
  return schedule_rows(cal, holes, std::move(shifted), {pinned});
}

}  // namespace tidemarrow
