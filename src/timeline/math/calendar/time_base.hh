#pragma once
// The engine's time axis. Every engine time is a count of zoned milliseconds:
// the civil date and time of the app time zone written as if it were UTC, so
// day boundaries are plain multiples of a day and the calendar date of a value
// is its UTC reading. Real instants (epoch milliseconds) appear only in the
// two zone conversions below.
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
#include "base/time_text.hh"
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
// The zoned midnight of a value.
constexpr std::int64_t day_start_of(std::int64_t ms) { return day_index_of(ms) * kDayMs; }

// The calendar date of a zoned value (its UTC reading).
inline CivilDate civil_date_of(std::int64_t ms) { return civil_from_day_index(day_index_of(ms)); }
// Monday = 0 ... Sunday = 6.
inline unsigned weekday_of(std::int64_t ms) { return weekday_of_day_index(day_index_of(ms)); }

// Epoch milliseconds -> the zone's wall clock as zoned milliseconds. Values
// outside about the years -9999..9999 pass through unchanged.
std::int64_t utc_ms_to_zone_ms(std::int64_t utc_ms, const Zone& zone);
// Zoned milliseconds of the zone's wall clock -> epoch milliseconds. A wall
// time inside a gap or a fold takes the offset in force before the
// transition. Out-of-range values pass through unchanged.
std::int64_t zone_ms_to_utc_ms(std::int64_t zoned_ms, const Zone& zone);

// A copy of the slot placed at `start_ms` for `length_ms`: startAt, endAt and
// durationMs (the length as given, not rounded); every other field is kept.
Slot place_slot(const Slot& slot, std::int64_t start_ms, std::int64_t length_ms);

// The start of a slot: its startAt read with parse_iso_ms, 0 when it does not
// parse.
std::int64_t slot_start_ms(const Slot& slot);
// The end of a slot's span: start + the larger of durationMs and one quantum.
std::int64_t slot_span_end_ms(const Slot& slot);
// The same from a start and a durationMs.
std::int64_t span_end_ms(std::int64_t start_ms, std::int64_t duration_ms);

}  // namespace tidemarrow
