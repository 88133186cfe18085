#pragma once
// The two clocks the database operations read: the real UTC instant that
// stamps "updated_at", and "now" as zoned milliseconds of the app time zone
// that cuts the snapshot's history and the kept part of a restored row.
// Both are parameters: the app builds them once from its start-up options
// and passes them with every call, tests fix them.

#include <functional>
#include <optional>

#include "store/utc_stamp.hh"
#include "timeline/math/calendar/calendar.hh"

namespace tidemarrow::db {

// The current moment as zoned milliseconds of the app time zone.
using ZonedClock = std::function<ZonedMs()>;

// The clock's reading; for an empty clock the system's instant in the app
// zone of the given calendar.
inline ZonedMs zoned_now(const ZonedClock& clock, const TeamCalendar& cal) {
  return clock ? clock() : zoned_ms_at_utc(cal, system_utc_now_ms());
}

// A clock standing at `fixed` when given; else empty (the system's
// instant in the app zone in force).
inline ZonedClock fixed_zoned_clock(std::optional<ZonedMs> fixed) {
  if (!fixed) return {};
  return [at = *fixed] { return at; };
}

struct Clocks {
  UtcClock utc = system_utc_clock();
  // Empty: the utc clock's instant in the app zone of the connection's
  // calendar.
  ZonedClock app_now;
  ZonedMs zoned_now(const TeamCalendar& cal) const {
    if (app_now) return app_now();
    return zoned_ms_at_utc(cal, utc ? utc() : system_utc_now_ms());
  }
};

// The system's clocks, for the operations that no command calls directly
// (start-up steps, the snapshot readers under a command's own clocks).
inline const Clocks& default_clocks() {
  static const Clocks clocks{};
  return clocks;
}

}  // namespace tidemarrow::db
