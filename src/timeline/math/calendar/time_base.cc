/*
 * Converts between real instants and a zone's wall clock through the date library, and works out
 * where slots start and end. Neither conversion reports failure: plain UTC, out-of-range values
 * and library exceptions all give the input back.
 */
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
// The last millisecond of 9999-12-31: the next midnight minus one.
const std::int64_t kMaxSupportedMs = (day_index_from_civil({9999, 12, 31}) + 1) * kDayMs - 1;

bool in_supported_range(std::int64_t ms) { return ms >= kMinSupportedMs && ms <= kMaxSupportedMs; }

std::int64_t utc_to_zone(std::int64_t utc_ms, const Zone& zone) {
  if (zone.is_plain_utc() || !in_supported_range(utc_ms)) return utc_ms;
  try {
    // Floored, not truncated, so -1 ms belongs to second -1 and takes the offset in force just
    // before a transition at 0.
    const date::sys_seconds secs{seconds{floor_div(utc_ms, kSecondMs)}};
    const date::sys_info info = zone.tz()->get_info(secs);
    // The offset is added to the full value, which keeps the milliseconds.
    const std::int64_t zoned = utc_ms + static_cast<std::int64_t>(info.offset.count()) * kSecondMs;
    return in_supported_range(zoned) ? zoned : utc_ms;
  } catch (const std::exception&) {
    return utc_ms;
  }
}

std::int64_t zone_to_utc(std::int64_t zoned_ms, const Zone& zone) {
  if (zone.is_plain_utc() || !in_supported_range(zoned_ms)) return zoned_ms;
  try {
    const date::local_seconds secs{seconds{floor_div(zoned_ms, kSecondMs)}};
    // In a gap (nonexistent) or a fold (ambiguous) `first` is the period in
    // force before the transition; for a unique time it is the only one.
    const date::local_info info = zone.tz()->get_info(secs);
    // In Madrid, 02:30 in the spring gap uses +1 h and gives 01:30 UTC, which reads back as 03:30;
    // 02:30 in the autumn fold uses +2 h and gives 00:30 UTC.
    return zoned_ms - static_cast<std::int64_t>(info.first.offset.count()) * kSecondMs;
  } catch (const std::exception&) {
    return zoned_ms;
  }
}

}  // namespace

ZonedMs utc_ms_to_zone_ms(UtcMs utc, const Zone& zone) { return ZonedMs(utc_to_zone(utc.ms(), zone)); }

UtcMs zone_ms_to_utc_ms(ZonedMs zoned, const Zone& zone) { return UtcMs(zone_to_utc(zoned.ms(), zone)); }

Slot place_slot(const Slot& slot, ZonedMs start, Duration length) {
  Slot placed = slot;
  placed.start_at = start;
  placed.end_at = saturating_add(start, length);
  placed.duration_ms = length;
  return placed;
}

ZonedMs slot_span_end(const Slot& slot) { return span_end(slot.start_at, slot.duration_ms); }

// A five-minute slot spans 15 minutes here, although place_slot sets its end_at five minutes after
// the start.
ZonedMs span_end(ZonedMs start, Duration duration) { return saturating_add(start, std::max(duration, kOneQuantum)); }

}  // namespace tidemarrow
