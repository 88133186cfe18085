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

#include "base/result.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/zone.hh"

namespace tidemarrow {

inline constexpr std::int64_t kSecondMs = 1'000;
inline constexpr std::int64_t kMinuteMs = 60'000;
inline constexpr std::int64_t kHourMs = 3'600'000;
inline constexpr std::int64_t kDayMs = 86'400'000;
// The slot quantum: 15 minutes.
inline constexpr std::int64_t kQuantumMs = 900'000;

// Division rounded towards negative infinity; b must be positive. Times before
// 1970 are negative, and truncating division would put them in the wrong day.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
// The remainder that goes with floor_div: always in [0, b).
constexpr std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a % b;
  return r < 0 ? r + b : r;
}
// Days since 1970-01-01 of a zoned value.
constexpr std::int64_t day_index_of(std::int64_t ms) { return floor_div(ms, kDayMs); }
// The zoned midnight of a value.
constexpr std::int64_t day_start_of(std::int64_t ms) { return day_index_of(ms) * kDayMs; }

// A date of the proleptic Gregorian calendar.
struct CivilDate {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
  auto operator<=>(const CivilDate&) const = default;
};

CivilDate civil_from_day_index(std::int64_t day_index);
std::int64_t day_index_from_civil(const CivilDate& date);
// The calendar date of a zoned value (its UTC reading).
inline CivilDate civil_date_of(std::int64_t ms) { return civil_from_day_index(day_index_of(ms)); }
// Monday = 0 ... Sunday = 6.
unsigned weekday_of_day_index(std::int64_t day_index);
inline unsigned weekday_of(std::int64_t ms) { return weekday_of_day_index(day_index_of(ms)); }
bool is_leap_year(std::int64_t year);
unsigned days_in_month(std::int64_t year, unsigned month);

// Epoch milliseconds -> the zone's wall clock as zoned milliseconds. Values
// outside about the years -9999..9999 pass through unchanged.
std::int64_t utc_ms_to_zone_ms(std::int64_t utc_ms, const Zone& zone);
// Zoned milliseconds of the zone's wall clock -> epoch milliseconds. A wall
// time inside a gap or a fold takes the offset in force before the
// transition. Out-of-range values pass through unchanged.
std::int64_t zone_ms_to_utc_ms(std::int64_t zoned_ms, const Zone& zone);

// The system clock as epoch milliseconds (whole milliseconds).
std::int64_t system_utc_ms();

// Reads a date-time with an offset: RFC 3339 first, then a looser form
// (blanks between fields, "UTC", offsets without a colon, U+2212 minus).
// A year after 9999 reads in the form format_iso_ms writes it ("+10000-").
// The result is epoch milliseconds; digits below a millisecond are dropped.
// Text without an offset, or that does not parse, gives nothing.
std::optional<std::int64_t> parse_iso_ms(std::string_view text);

// The stored text of a time: "YYYY-MM-DDTHH:MM:SS.mmmZ" (24 characters for
// the years 0..9999). A value beyond about +-262,000 years is written as the
// current UTC time instead.
std::string format_iso_ms(std::int64_t ms);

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
