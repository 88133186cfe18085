#pragma once
// The Offline re-lay: the steps that keep the daily Offline slots in step
// after a change made elsewhere (a team setting, a person's zone or day
// start, an edit of an Offline slot, the start of work on a task). The
// slot, settings and people operations are given it as an argument with no
// default, so every caller names the re-lay it runs with: the program's own
// (offline_relay(), the steps of this folder) or one a test writes to record
// or fail a step. A step left empty does nothing, except the Offline edit:
// without it an edit that needs it is refused as a system-slot edit.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "base/times.hh"
#include "ops/offline/offline_edit.hh"
#include "ops/offline/team_relay_pass.hh"
#include "store/sql/connection.hh"
#include "store/utc_stamp.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

struct OfflineRelay {
  // Rebuilds the daily Offline slots around `now_ms` (zoned) of every row
  // that holds some, or of one person's rows; saves each changed row in a
  // transaction of its own, or a savepoint of the caller's open one.
  std::function<Status(Connection& conn, std::optional<std::string_view> person_id, ZonedMs now_ms)>
      relay_offline_slots;
  // From the day of `now_ms` on, re-lays the working days whose Offline
  // slots leave other than eight working hours.
  std::function<Status(Connection& conn, ZonedMs now_ms)> check_eight_hour_days;
  // Rebuilds the Offline slots of every person's first row for the days
  // after the day of `from_ms` that begin before `to_ms` (at most eight
  // days), taking the days off into account.
  std::function<Status(Connection& conn, ZonedMs from_ms, ZonedMs to_ms, bool skip_public_holidays)>
      relay_offline_first_rows;
  // Lays the person's Offline slots out again for 8 days from `from_ms`.
  std::function<Status(Connection& conn, std::string_view person_id, ZonedMs from_ms, ZonedMs now_ms)>
      relay_person_offline;
  // An edit of an Offline slot: the row's new content (update_slot stores
  // it), or the edit's refusal, planning-edge refusal included.
  std::function<Result<std::vector<Slot>>(const OfflineEditRequest& request)> offline_edit;
  // After a slot's status became started at `started_at_ms`: re-lays the
  // row for the started day of the task. Runs after the slot's own write.
  std::function<Status(Connection& conn, std::string_view row_id, std::string_view task_id,
                       ZonedMs started_at_ms)>
      start_of_work;
  // A team-wide setting's steps (the ones above, and the lay-out of every
  // row) over every row in one pass, each row stored once; left empty, the
  // setting runs the steps one by one. Every stored slot when the rows
  // stand as a re-lay of every row leaves them (relay_team_in_one_pass).
  std::function<Result<std::optional<std::vector<Slot>>>(Connection& conn, const TeamRelayPlan& plan,
                                                         const UtcClock& clock)>
      relay_team;
};

// The program's re-lay: every step above, from this folder.
OfflineRelay offline_relay();

}  // namespace tidemarrow::db
