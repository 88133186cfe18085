#pragma once
// The Offline re-layout services that the team settings commands run after a
// change of the holidays or of the work-weekends setting. They belong to the
// slot operations and to the Asana reconciliation; the settings commands
// only call them, through these hooks, so that the database core does not
// depend on those areas. An empty hook is a step that does nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

struct OfflineRelayHooks {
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
};

// The hooks installed for the process; all empty until installed. Start-up
// installs them once, before any command runs.
void install_offline_relay_hooks(OfflineRelayHooks hooks);
OfflineRelayHooks installed_offline_relay_hooks();

}  // namespace tidemarrow::db
