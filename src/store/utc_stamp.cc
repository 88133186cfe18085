/*
 * Splits a count of milliseconds since 1970 into a UTC date and a time of day and prints both at
 * fixed width.
 */
#include "store/utc_stamp.hh"

#include <chrono>
#include <cstdio>

#include "base/system_clock.hh"

namespace tidemarrow::db {

UtcMs system_utc_now_ms() { return system_utc_now(); }

std::string format_utc_stamp(UtcMs at_ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> at{milliseconds{at_ms.ms()}};
  // Rounding down keeps the time of day non-negative before 1970: -1 ms becomes
  // 1969-12-31T23:59:59.999Z.
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{at - day};
  char out[48];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return out;
}

}  // namespace tidemarrow::db
