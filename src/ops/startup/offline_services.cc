/*
 * Joins the Offline maintenance to the code that calls it by installing process-wide callbacks and
 * returning the cleanups for the database open. Installing comes first, because the people
 * services are built from the hooks already in place.
 */
#include "ops/startup/offline_services.hh"

#include "ops/offline/eight_hour_check.hh"
#include "ops/offline/offline_relayout_db.hh"
#include "ops/offline/offline_update_roads.hh"
#include "ops/offline/person_offline_days.hh"
#include "ops/startup/startup_cleanups.hh"

namespace tidemarrow::db {

OpenOptions install_offline_services(const ZonedClock& now) {
  // Lambdas fix each hook's signature: check_eight_hour_days, for one, also accepts the start's
  // checks, which a hook caller does not have.
  install_offline_relay_hooks(OfflineRelayHooks{
      [](Connection& conn, std::optional<std::string_view> person_id, ZonedMs now_ms) {
        return relay_offline_slots(conn, person_id, now_ms);
      },
      [](Connection& conn, ZonedMs now_ms) { return check_eight_hour_days(conn, now_ms); },
      [](Connection& conn, ZonedMs from_ms, ZonedMs to_ms, bool skip) {
        return relay_offline_first_rows(conn, from_ms, to_ms, skip);
      },
  });
  install_update_slot_roads(offline_update_roads());
  OpenOptions options;
  options.cleanups = startup_cleanups(now);
  return options;
}

PersonOfflineReplan person_offline_services() {
  // Reads the installed hooks at this call, so install_offline_services must have run before.
  return person_offline_replan(installed_offline_relay_hooks(),
                               [](Connection& conn, std::string_view person_id, ZonedMs from_ms,
                                  ZonedMs now_ms) { return relay_person_offline(conn, person_id, from_ms, now_ms); });
}

}  // namespace tidemarrow::db
