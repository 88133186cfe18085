#pragma once
// The two clocks the database operations read: the real UTC instant that
// stamps "updated_at", and "now" as zoned milliseconds of the app time zone
// that cuts the snapshot's history and the kept part of a restored row.
// Both are parameters so that tests can fix them.

#include <cstdint>
#include <functional>

#include "timeline/db/utc_stamp.hh"
#include "timeline/math/calendar/engine_settings.hh"

namespace tidemarrow::db {

// The current moment as zoned milliseconds of the app time zone.
using ZonedClock = std::function<std::int64_t()>;

struct Clocks {
  UtcClock utc = system_utc_clock();
  ZonedClock app_now = &app_now_ms;
};

inline const Clocks& default_clocks() {
  static const Clocks clocks{};
  return clocks;
}

}  // namespace tidemarrow::db
