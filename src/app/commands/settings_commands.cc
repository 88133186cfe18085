/*
 * Binds each team setting to a command whose body forwards the decoded arguments to one operation,
 * or reads the calendar held by the database state. Reading asks only for a signed-in caller;
 * writing asks for the team settings right, except for the time zone, which has a right of its
 * own. Only the holidays and the time sent with them are checked for bounds here; the other values
 * go to their operation as decoded.
 */
#include "app/commands/settings_commands.hh"

#include <cstdint>
#include <string>

#include "app/commands/call_clocks.hh"
#include "app/commands/value_bounds.hh"
#include "app/dispatch/command.hh"
#include "app/rights/command_rights.hh"
#include "ops/offline/offline_relay.hh"
#include "ops/settings/team_settings.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow::commands {

using dispatch::command;
using dispatch::Context;
using dispatch::Mode;
using dispatch::required;
using dispatch::Right;
using dispatch::state;
using db::DbState;

void register_settings_commands(dispatch::Registry& registry) {
  // The descriptors after the right match the body's parameters after the Context, in the same
  // order, so adding or moving one means changing both.
  registry.add(command("set_skip_holidays", Mode::Sync, rights::team_settings_right(), state<DbState>("state"),
                       required<bool>("skip"))
                   .body([](const Context&, DbState& db, bool skip) { return db::db_set_skip_holidays(db, skip); }));

  registry.add(command("get_time_zone", Mode::Sync, Right::SignedIn, state<DbState>("state"))
                   .body([](const Context&, DbState& db) -> Result<std::string> { return db::db_get_time_zone(db); }));

  registry.add(command("get_planning_edge", Mode::Sync, Right::SignedIn, state<DbState>("state"))
                   .body([](const Context&, DbState& db) -> Result<std::int64_t> {
                     return db::db_get_planning_edge(db);
                   }));

  // No database read: the calendar in force as it stands.
  registry.add(command("get_team_holidays", Mode::Sync, Right::SignedIn, state<DbState>("state"))
                   .body([](const Context&, DbState& db) -> Result<TeamHolidays> {
                     return db.calendar()->current_team_holidays();
                   }));

  // The page's own "now" decides which days the change re-lays.
  registry.add(command("set_team_holidays", Mode::Sync, rights::team_settings_right(), state<DbState>("state"),
                       required<TeamHolidays>("holidays"), required<ZonedMs>("nowMs"))
                   .body([](const Context& ctx, DbState& db, TeamHolidays holidays,
                            ZonedMs now_ms) -> Result<TimelineSnapshot> {
                     // Both checks run before the write: a time out of range or a list that is too
                     // long ends the call here, and the operation never starts.
                     TRY(check_time_ms(now_ms));
                     TRY(check_team_holidays(holidays));
                     // The holidays are moved only now, once the checks have read them.
                     return db::db_set_team_holidays(db, ctx.session.viewer(), std::move(holidays), now_ms, db::offline_relay(), clocks_of(ctx));
                   }));

  registry.add(command("set_planning_edge", Mode::Sync, rights::team_settings_right(), state<DbState>("state"),
                       required<std::int64_t>("minutes"))
                   .body([](const Context&, DbState& db, std::int64_t minutes) {
                     return db::db_set_planning_edge(db, minutes);
                   }));

  registry.add(command("set_work_weekends", Mode::Sync, rights::team_settings_right(), state<DbState>("state"), required<bool>("on"))
                   .body([](const Context& ctx, DbState& db, bool on) {
                     // Takes the viewer, the offline relay and the clocks, as the holidays write
                     // does; skip holidays and the planning edge pass only the database and the
                     // new value.
                     return db::db_set_work_weekends(db, ctx.session.viewer(), on, db::offline_relay(), clocks_of(ctx));
                   }));

  // No database read and no lock: the calendar in force.
  registry.add(command("get_work_weekends", Mode::Sync, Right::SignedIn, state<DbState>("state"))
                   .body([](const Context&, DbState& db) -> Result<bool> { return db.calendar()->work_weekends(); }));

  registry.add(command("set_time_zone", Mode::Sync, rights::general_admin_time_zone(), state<DbState>("state"), required<std::string>("zone"))
                   .body([](const Context& ctx, DbState& db, std::string zone) {
                     // The viewer and clocks go along here too, but no offline relay.
                     return db::db_set_time_zone(db, zone, ctx.session.viewer(), clocks_of(ctx));
                   }));
}

}  // namespace tidemarrow::commands
