#pragma once
// The database side of the team-wide settings: the daily planning edge, the
// team holidays, the app time zone, work weekends and skip holidays. Each
// change is stored in `meta`; where the setting is part of the team
// calendar, the connection's calendar follows what is stored (see
// calendar_inputs.hh), and the holiday, zone and weekend changes re-lay or
// move what they affect in the same transaction, by the changed calendar,
// and return the fresh visible snapshot.
//
// Every db_* operation takes the DbState lock itself. Refusals found before
// the lock change nothing and are not logged; a failure once the lock is
// held is logged with the tag "db" and returned.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hh"
#include "ops/offline/offline_relay.hh"
#include "readmodel/db_state.hh"
#include "readmodel/snapshot_viewer.hh"
#include "store/db_clocks.hh"
#include "store/planning_edge.hh"
#include "store/sql/connection.hh"
#include "timeline/types/snapshot.hh"
#include "timeline/types/team_holidays.hh"

namespace tidemarrow::db {

inline constexpr std::string_view kPlanningEdgeRefusal = "Planning edge must be a time of day";
inline constexpr std::string_view kUnknownHolidaysMode = "Unknown holidays mode";
inline constexpr std::string_view kHolidayNotARealDay = "A holiday must be a real day (DD/MM)";

// --- planning edge -----------------------------------------------------------

std::int64_t db_get_planning_edge(DbState& state);
// Refuses minutes outside 0..1,439; stores them and answers them. Nothing is
// re-laid and nothing is stamped.
Result<std::int64_t> db_set_planning_edge(DbState& state, std::int64_t minutes);

// --- team holidays -----------------------------------------------------------

// The mode must be "none", "some" or "everyone"; both ends of every range
// must be a real day of the leap year 2024, whatever the mode.
Status validate_team_holidays(const TeamHolidays& holidays);
// Ranges sorted by (from month, from day, to month, to day) and workers by
// bytes, repeats dropped from both.
TeamHolidays normalize_team_holidays(TeamHolidays holidays);

// Validates, normalises, stores and installs the holidays; then re-lays the
// Offline slots (the re-lay), drops the "flex:" markers of days after today that
// no longer hold an Offline slot, re-lays every row and stamps the change.
// The steps are one transaction: a failing step leaves the file, and so the
// calendar, as they were.
Result<TimelineSnapshot> db_set_team_holidays(DbState& state, SnapshotViewer viewer, TeamHolidays holidays, ZonedMs now_ms,
                                              const OfflineRelay& relay, const Clocks& clocks = default_clocks());

// --- app time zone -----------------------------------------------------------

// The stored zone name as stored (not checked); "Europe/Madrid" when absent
// or unreadable.
std::string db_get_time_zone(DbState& state);
// Refuses a name the zone database lacks ("Unknown time zone <name>: ...").
// The name already stored only reloads. Otherwise every stored time (start,
// end, done, and deadlines that are not a bare date) is re-expressed as the
// new zone's wall clock of the same instant, in one transaction with the
// stored name.
Result<TimelineSnapshot> db_set_time_zone(DbState& state, std::string_view zone,
                                          SnapshotViewer viewer, const Clocks& clocks);

// --- work weekends and skip holidays ----------------------------------------

// Stores the flag (the calendar follows it). Turning it on lays
// the Offline slots of the first rows out to the last day that holds one
// (stamped); either way the Offline slots are re-laid and the eight-hour
// days checked. The steps are one transaction: a failing step leaves the
// file, and so the calendar, as they were.
Result<TimelineSnapshot> db_set_work_weekends(DbState& state, SnapshotViewer viewer, bool on,
                                              const OfflineRelay& relay, const Clocks& clocks = default_clocks());
// Stores the flag and makes it this connection's choice (the calendar's
// skip-holidays flag starts off at every start); nothing else.
Status db_set_skip_holidays(DbState& state, bool skip);
// The same on a connection whose lock the caller holds (an Asana import
// sets the team's choice before its own transaction). Logs nothing.
Status put_skip_holidays_in_force(Connection& conn, bool skip);

}  // namespace tidemarrow::db
