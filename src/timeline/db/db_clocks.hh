#pragma once
// The two clocks the database operations read: the real UTC instant that
// stamps "updated_at", and "now" as zoned milliseconds of the app time zone
// that cuts the snapshot's history and the kept part of a restored row.
// Both are parameters so that tests can fix them.

#include <cstdint>
#include <functional>

#include "timeline/db/utc_stamp.hh"
#include "timeline/math/calendar/calendar.hh"

namespace tidemarrow::db {

// The current moment as zoned milliseconds of the app time zone.
using ZonedClock = std::function<std::int64_t()>;

// The clock's reading; for an empty clock the current moment in the app zone
// of the given calendar.
inline std::int64_t zoned_now(const ZonedClock& clock, const TeamCalendar& cal) {
  return clock ? clock() : app_now_ms(cal);
}

struct Clocks {
  UtcClock utc = system_utc_clock();
  // Empty: the current moment in the app zone of the connection's calendar.
  ZonedClock app_now;
  std::int64_t zoned_now(const TeamCalendar& cal) const { return db::zoned_now(app_now, cal); }
};

inline const Clocks& default_clocks() {
  static const Clocks clocks{};
  return clocks;
}

}  // namespace tidemarrow::db
