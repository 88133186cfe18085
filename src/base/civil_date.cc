#include "base/civil_date.hh"

#include <date/date.h>

namespace tidemarrow {
namespace {

// The calendar repeats every 400 years, which are 146,097 days: a date is
// handed to the zone library inside the cycle that starts in 1600 and
// moved by whole cycles, so that every year of a time text is covered.
constexpr std::int64_t kCycleYears = 400;
constexpr std::int64_t kCycleDays = 146'097;
constexpr std::int64_t kBaseYear = 1600;

}  // namespace

std::int64_t day_index_from_civil(const CivilDate& d) {
  const std::int64_t cycles = floor_div(d.year - kBaseYear, kCycleYears);
  const auto year = static_cast<int>(d.year - cycles * kCycleYears);
  const date::sys_days day{date::year{year} / date::month{d.month} / date::day{d.day}};
  return cycles * kCycleDays + day.time_since_epoch().count();
}

CivilDate civil_from_day_index(std::int64_t day_index) {
  const date::sys_days first_day{date::year{static_cast<int>(kBaseYear)} / 1 / 1};
  const std::int64_t first = first_day.time_since_epoch().count();
  const std::int64_t cycles = floor_div(day_index - first, kCycleDays);
  const date::year_month_day ymd{date::sys_days{date::days{day_index - cycles * kCycleDays}}};
  return CivilDate{static_cast<int>(ymd.year()) + cycles * kCycleYears, static_cast<unsigned>(ymd.month()),
                   static_cast<unsigned>(ymd.day())};
}

unsigned weekday_of_day_index(std::int64_t day_index) {
  // Monday = 0: the library counts from Sunday.
  const date::weekday wd{date::sys_days{date::days{floor_mod(day_index, 7)}}};
  return (wd.c_encoding() + 6) % 7;
}

bool is_leap_year(std::int64_t y) { return date::year{static_cast<int>(floor_mod(y, kCycleYears))}.is_leap(); }

unsigned days_in_month(std::int64_t year, unsigned month) {
  if (month < 1 || month > 12) return 0;
  const auto in_cycle = static_cast<int>(kBaseYear + floor_mod(year, kCycleYears));
  return static_cast<unsigned>((date::year{in_cycle} / date::month{month} / date::last).day());
}

}  // namespace tidemarrow
