#include "timeline/math/calendar/time_base.hh"

#include <date/tz.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>

namespace tidemarrow {

// --- Zones ---

namespace {

using std::chrono::seconds;

// The zone library is asked only about the years -9999..9999.
const std::int64_t kMinSupportedMs = day_index_from_civil({-9999, 1, 1}) * kDayMs;
const std::int64_t kMaxSupportedMs = (day_index_from_civil({9999, 12, 31}) + 1) * kDayMs - 1;

bool in_supported_range(std::int64_t ms) { return ms >= kMinSupportedMs && ms <= kMaxSupportedMs; }

}  // namespace

std::int64_t utc_ms_to_zone_ms(std::int64_t utc_ms, const Zone& zone) {
  if (zone.is_plain_utc() || !in_supported_range(utc_ms)) return utc_ms;
  try {
    const date::sys_seconds secs{seconds{floor_div(utc_ms, kSecondMs)}};
    const date::sys_info info = zone.tz()->get_info(secs);
    const std::int64_t zoned = utc_ms + static_cast<std::int64_t>(info.offset.count()) * kSecondMs;
    return in_supported_range(zoned) ? zoned : utc_ms;
  } catch (const std::exception&) {
    return utc_ms;
  }
}

std::int64_t zone_ms_to_utc_ms(std::int64_t zoned_ms, const Zone& zone) {
  if (zone.is_plain_utc() || !in_supported_range(zoned_ms)) return zoned_ms;
  try {
    const date::local_seconds secs{seconds{floor_div(zoned_ms, kSecondMs)}};
    // In a gap (nonexistent) or a fold (ambiguous) `first` is the period in
    // force before the transition; for a unique time it is the only one.
    const date::local_info info = zone.tz()->get_info(secs);
    return zoned_ms - static_cast<std::int64_t>(info.first.offset.count()) * kSecondMs;
  } catch (const std::exception&) {
    return zoned_ms;
  }
}

namespace {

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}

}  // namespace

Slot place_slot(const Slot& slot, std::int64_t start_ms, std::int64_t length_ms) {
  Slot placed = slot;
  placed.start_at = format_iso_ms(start_ms);
  placed.end_at = format_iso_ms(saturating_add(start_ms, length_ms));
  placed.duration_ms = length_ms;
  return placed;
}

std::int64_t slot_start_ms(const Slot& slot) { return parse_iso_ms(slot.start_at).value_or(0); }

std::int64_t slot_span_end_ms(const Slot& slot) { return span_end_ms(slot_start_ms(slot), slot.duration_ms); }

std::int64_t span_end_ms(std::int64_t start_ms, std::int64_t duration_ms) {
  return saturating_add(start_ms, std::max(duration_ms, kQuantumMs));
}

}  // namespace tidemarrow
