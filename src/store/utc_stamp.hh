#pragma once
// Real UTC instants as the database stamps them ("updated_at"): RFC 3339
// text with milliseconds and "Z". Unlike slot times these are not app-zone
// wall clock. The clock is a parameter so that tests can fix it.

#include <cstdint>
#include <functional>
#include <string>

namespace tidemarrow::db {

// Milliseconds since 1970-01-01T00:00:00Z.
using UtcClock = std::function<std::int64_t()>;

// The system clock, in whole milliseconds.
std::int64_t system_utc_now_ms();
inline const UtcClock& system_utc_clock() {
  static const UtcClock clock = &system_utc_now_ms;
  return clock;
}

// "YYYY-MM-DDTHH:MM:SS.mmmZ" of an instant (24 characters for the years
// 0 to 9999).
std::string format_utc_stamp(std::int64_t epoch_ms);

}  // namespace tidemarrow::db
