#pragma once
// The start-up cleanups that keep the daily Offline slots in step with the
// current rules, in the order open_database runs them: the one-time re-lay
// on the personal clock, laying the coming days of every first row, the
// re-lay from the rows' templates and the eight-hour check. Each failure is
// printed with its own prefix and the open goes on.

#include <vector>

#include "timeline/db/db_clocks.hh"
#include "timeline/db/open_database.hh"

namespace tidemarrow::db {

// `now` is read once by each cleanup when it runs.
std::vector<StartupCleanup> offline_startup_cleanups(ZonedClock now = &app_now_ms);

// The one-time step: for every person whose stored day-start history has a
// non-zero offset, re-lay their Offline days from their next working day;
// then set "offline_clock_relaid". A failed relay leaves the flag unset.
Status relay_offline_on_personal_clock(Connection& conn, std::int64_t now_ms);

// The coming eight days of every first row, in one transaction.
Status lay_coming_offline_days(Connection& conn, std::int64_t now_ms);

}  // namespace tidemarrow::db
