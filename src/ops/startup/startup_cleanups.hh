#pragma once
// The start-up cleanups, in the order open_database runs them. First the
// one-time steps that bring data of earlier releases into today's form
// (internal slots, whole tasks, folding back old per-day Offline
// adjustments), each guarded by its meta flag and setting it once it has
// succeeded; then the ones that keep the daily Offline slots in step with
// the current rules: the one-time re-lay on the personal clock, laying the
// coming days of every first row, the re-lay from the rows' templates and
// the eight-hour check. A start whose checks would read most rows stores
// those last three in one pass over the rows (start_in_one_pass). Each
// failure is printed with its own prefix and the open goes on.

#include <vector>

#include "ops/startup/open_database.hh"
#include "store/db_clocks.hh"

namespace tidemarrow::db {

// `now` is read once by each cleanup that needs it, when it runs; empty, the
// current moment in the app zone of the connection's calendar.
// Every cleanup, in order: the data cleanups, then the Offline ones.
std::vector<StartupCleanup> startup_cleanups(ZonedClock now = {});
// The three one-time data cleanups only.
std::vector<StartupCleanup> data_startup_cleanups(ZonedClock now = {});
// The Offline cleanups only.
std::vector<StartupCleanup> offline_startup_cleanups(ZonedClock now = {});

// Until "internal_slots_1" is set: slots that carry Asana fields without a
// link to an Asana task (no Asana path, no deadline, not Offline, and a
// description that does not open with a link into the Asana web app) lose
// their Asana id, change stamp, due date and previous due date. One
// statement, no transaction.
Status clear_internal_slot_asana_fields(Connection& conn);

// Until "whole_tasks_1" is set, in one transaction: "cancelled" becomes
// "missed"; the old piece marks in `missed` are folded into whole tasks
// (pieces marked 2 of a task with a pending or returned piece marked 1 from
// today on are deleted, their comments moving to the task's earliest piece
// marked 1) and into free-standing missed records before today; every mark
// ends as 0.
Status fold_whole_tasks(Connection& conn, ZonedMs now_ms);

// Until "offline_uncut_1" is set, in one transaction: each stored
// "offline_adjust:<row>:<day>" gives its Offline time back to that day of
// the row (a negative value) or re-lays the day to 16 hours of Offline time
// (a positive one); then every "offline_adjust:" and "offline_cut:" key is
// removed. Keys or values that do not parse are skipped.
Status fold_back_offline_adjustments(Connection& conn);

// The one-time step: for every person whose stored day-start history has a
// non-zero offset, re-lay their Offline days from their next working day;
// then set "offline_clock_relaid". A failed relay leaves the flag unset.
Status relay_offline_on_personal_clock(Connection& conn, ZonedMs now_ms);

// The coming eight days of every first row, in one transaction.
Status lay_coming_offline_days(Connection& conn, ZonedMs now_ms);

}  // namespace tidemarrow::db
