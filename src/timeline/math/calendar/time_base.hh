#pragma once
// The engine's time axis. Every engine time is a count of zoned milliseconds:
// the civil date and time of the app time zone written as if it were UTC, so
// day boundaries are plain multiples of a day and the calendar date of a value
// is its UTC reading. Real instants (UtcMs) appear only in the two zone
// conversions below. A local helper may count in plain milliseconds where it
// does only day arithmetic; what crosses a function boundary is typed.
//
// Everything here is pure; the zones of the app and of each person are in
// the team calendar (timeline/types/team_calendar.hh).

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/civil_date.hh"
#include "base/result.hh"
#include "base/times.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/zone.hh"

namespace tidemarrow {

inline constexpr std::int64_t kSecondMs = 1'000;
inline constexpr std::int64_t kMinuteMs = 60'000;
inline constexpr std::int64_t kHourMs = 3'600'000;
inline constexpr std::int64_t kDayMs = 86'400'000;
// The slot quantum: 15 minutes.
inline constexpr std::int64_t kQuantumMs = 900'000;

// Days since 1970-01-01 of a zoned value.
constexpr std::int64_t day_index_of(std::int64_t ms) { return floor_div(ms, kDayMs); }
constexpr std::int64_t day_index_of(ZonedMs t) { return day_index_of(t.ms()); }
// The zoned midnight of a value.
constexpr std::int64_t day_start_of(std::int64_t ms) { return day_index_of(ms) * kDayMs; }
constexpr ZonedMs day_start_of(ZonedMs t) { return ZonedMs(day_start_of(t.ms())); }
// The zoned midnight of a day.
constexpr ZonedMs midnight_of_day(std::int64_t day_index) { return ZonedMs(day_index * kDayMs); }
// How far into its day a value lies.
constexpr Duration time_of_day(ZonedMs t) { return Duration(floor_mod(t.ms(), kDayMs)); }

// The calendar date of a zoned value (its UTC reading).
inline CivilDate civil_date_of(std::int64_t ms) { return civil_from_day_index(day_index_of(ms)); }
inline CivilDate civil_date_of(ZonedMs t) { return civil_date_of(t.ms()); }
// Monday = 0 ... Sunday = 6.
inline unsigned weekday_of(std::int64_t ms) { return weekday_of_day_index(day_index_of(ms)); }
inline unsigned weekday_of(ZonedMs t) { return weekday_of(t.ms()); }

// A real instant -> the zone's wall clock. Values outside about the years
// -9999..9999 pass through unchanged.
ZonedMs utc_ms_to_zone_ms(UtcMs utc, const Zone& zone);
// The zone's wall clock -> the real instant. A wall time inside a gap or a
// fold takes the offset in force before the transition. Out-of-range values
// pass through unchanged.
UtcMs zone_ms_to_utc_ms(ZonedMs zoned, const Zone& zone);

// A copy of the slot placed at `start` for `length`: startAt, endAt and
// durationMs (the length as given, not rounded); every other field is kept.
Slot place_slot(const Slot& slot, ZonedMs start, Duration length);

// The end of a slot's span: start + the larger of durationMs and one quantum.
ZonedMs slot_span_end(const Slot& slot);
// The same from a start and a durationMs.
ZonedMs span_end(ZonedMs start, Duration duration);

}  // namespace tidemarrow
