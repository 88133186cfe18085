#pragma once
// Days and dates of the proleptic Gregorian calendar, counted from
// 1970-01-01, over any year a time text can name (the zone library's own
// dates stop at the years -32767..32767).

#include <compare>
#include <cstdint>

namespace tidemarrow {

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

// A date of the proleptic Gregorian calendar.
struct CivilDate {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
  auto operator<=>(const CivilDate&) const = default;
};

// Days since 1970-01-01 of a date, and the date of such a day.
std::int64_t day_index_from_civil(const CivilDate& date);
CivilDate civil_from_day_index(std::int64_t day_index);
// Monday = 0 ... Sunday = 6.
unsigned weekday_of_day_index(std::int64_t day_index);
bool is_leap_year(std::int64_t year);
unsigned days_in_month(std::int64_t year, unsigned month);

}  // namespace tidemarrow
