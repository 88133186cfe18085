#pragma once
// Real UTC instants as the database stamps them ("updated_at"): RFC 3339
// text with milliseconds and "Z". Unlike slot times these are not app-zone
// wall clock. The clock is a parameter so that tests can fix it.

#include <functional>
#include <string>

#include "base/times.hh"

namespace tidemarrow::db {

using UtcClock = std::function<UtcMs()>;

// The system clock, in whole milliseconds.
UtcMs system_utc_now_ms();
inline const UtcClock& system_utc_clock() {
  static const UtcClock clock = &system_utc_now_ms;
  return clock;
}

// "YYYY-MM-DDTHH:MM:SS.mmmZ" of an instant (24 characters for the years
// 0 to 9999).
std::string format_utc_stamp(UtcMs at);

}  // namespace tidemarrow::db
