/*
 * Builds the program's own set of re-lay steps by wrapping functions of this folder in lambdas
 * that fit the fields of OfflineRelay. The lambdas capture nothing, so the returned value holds no
 * connection or other state, and a step works only on what its caller passes in. What the wrapped
 * function returns, refusals included, goes back to the caller unchanged.
 */
#include "ops/offline/offline_relay.hh"

#include "ops/offline/day_started_relayout.hh"
#include "ops/offline/eight_hour_check.hh"
#include "ops/offline/offline_relayout_db.hh"
#include "ops/offline/offline_update_roads.hh"
#include "ops/offline/person_offline_days.hh"

namespace tidemarrow::db {

OfflineRelay offline_relay() {
  OfflineRelay relay;
  // The lambda also settles the overload: the three-argument function called here reports refused
  // saves on standard error.
  relay.relay_offline_slots = [](Connection& conn, std::optional<std::string_view> person_id, ZonedMs now_ms) {
    return relay_offline_slots(conn, person_id, now_ms);
  };
  relay.check_eight_hour_days = [](Connection& conn, ZonedMs now_ms) { return check_eight_hour_days(conn, now_ms); };
  relay.relay_offline_first_rows = [](Connection& conn, ZonedMs from_ms, ZonedMs to_ms, bool skip) {
    return relay_offline_first_rows(conn, from_ms, to_ms, skip);
  };
  relay.relay_person_offline = [](Connection& conn, std::string_view person_id, ZonedMs from_ms,
                                  ZonedMs now_ms) { return relay_person_offline(conn, person_id, from_ms, now_ms); };
  relay.offline_edit = [](const OfflineEditRequest& request) { return run_offline_edit(request); };
  relay.start_of_work = [](Connection& conn, std::string_view row_id, std::string_view task_id,
                           ZonedMs started_at_ms) { return apply_day_started(conn, row_id, task_id, started_at_ms); };
  relay.relay_team = [](Connection& conn, const TeamRelayPlan& plan, const UtcClock& clock) {
    return relay_team_in_one_pass(conn, plan, clock);
  };
  return relay;
}

}  // namespace tidemarrow::db
