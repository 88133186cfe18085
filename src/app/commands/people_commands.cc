/*
 * Registers the commands on people and departments in three groups, each body leading to one
 * database operation that answers with the timeline as the session's viewer may see it. Operations
 * receive views of optional texts, so the strings held as body parameters must last through the
 * call. Changes of time zone and day start first settle what the caller's claims are worth, and
 * editing or deleting a person also reaches the sign-in accounts through callbacks handed to the
 * operation.
 */
#include "app/commands/people_commands.hh"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/call_clocks.hh"
#include "app/commands/value_bounds.hh"
#include "app/dispatch/command.hh"
#include "app/rights/command_rights.hh"
#include "app/rights/role_decisions.hh"
#include "auth/sign_in.hh"
#include "ops/offline/offline_relay.hh"
#include "ops/people/people_departments.hh"
#include "ops/people/people_edit.hh"
#include "ops/people/people_leads_roles.hh"
#include "ops/people/people_zones.hh"

namespace tidemarrow::commands {

using dispatch::command;
using dispatch::Context;
using dispatch::Mode;
using dispatch::optional;
using dispatch::optional_flag;
using dispatch::required;
using dispatch::Right;
using dispatch::state;
using dispatch::TextPair;
using db::DbState;

namespace {

// Keeps "not given" apart from "given but empty": nullopt stays nullopt, while "" becomes a view
// of length 0. The view borrows from the argument, so the string must outlive every use of the
// result; the bodies below pass their own parameters, which last until they return.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

// The account side of editing and removing people: the linked accounts of
// `users.json`, each step under the accounts' own lock.
db::PeopleAccountSteps account_steps(AuthState& auth) {
  // Both callbacks hold auth by reference, so the steps must not outlive it. The callers below
  // build them inside the argument list of the operation, where they last as long as that call.
  db::PeopleAccountSteps steps;
  steps.rename_linked_users = [&auth](std::string_view person_id, std::string_view name,
                                      std::optional<std::string_view> photo) {
    // The photo arrives as a view and goes on as an owned string, so it is copied. A missing photo
    // stays nullopt and is not turned into an empty text.
    std::optional<std::string> avatar;
    if (photo) avatar = std::string(*photo);
    return rename_linked_users(auth, person_id, name, avatar);
  };
  steps.remove_linked_users = [&auth](std::string_view person_id) { return remove_linked_users(auth, person_id); };
  return steps;
}

// In these registrations a body's parameters after the context follow the declarations after the
// right, in the same order: first the states, then the arguments. Two text arguments swapped in a
// body would still compile, so compare both lists when adding one.
void register_department_commands(dispatch::Registry& registry) {
  registry.add(command("set_assignee_team", Mode::Sync, rights::manages_other_person(), state<DbState>("state"),
                       required<std::string>("assigneeId"), optional<std::string>("teamId"))
                   .body([](const Context& ctx, DbState& db, std::string person_id, std::optional<std::string> team_id) {
                     return db::db_set_assignee_team(db, person_id, view_of(team_id), ctx.session.viewer(), clocks_of(ctx));
                   }));

  registry.add(command("create_team", Mode::Sync, rights::general_admin_departments(), state<DbState>("state"),
                       required<std::string>("name"), optional<std::string>("assigneeId"))
                   .body([](const Context& ctx, DbState& db, std::string name,
                            std::optional<std::string> person_id) -> Result<TimelineSnapshot> {
                     // Checked before the operation starts, so a refused name returns its error
                     // and no department is made.
                     TRY(check_department_name(name));
                     return db::db_create_team(db, name, view_of(person_id), ctx.session.viewer(), clocks_of(ctx));
                   }));

  // Renaming has a right of its own, while creating, deleting and choosing an admin share
  // general_admin_departments.
  registry.add(command("rename_team", Mode::Sync, rights::department_edit_right(), state<DbState>("state"),
                       required<std::string>("teamId"), required<std::string>("name"))
                   .body([](const Context& ctx, DbState& db, std::string team_id,
                            std::string name) -> Result<TimelineSnapshot> {
                     // The same check as on creation, so a rename cannot bring in a name that
                     // create_team would refuse.
                     TRY(check_department_name(name));
                     return db::db_rename_team(db, team_id, name, ctx.session.viewer(), clocks_of(ctx));
                   }));

  registry.add(command("delete_team", Mode::Sync, rights::general_admin_departments(), state<DbState>("state"),
                       required<std::string>("teamId"), dispatch::required_list<TextPair>("moves", list_bound(ListKind::PersonMoves, "moves")))
                   .body([](const Context& ctx, DbState& db, std::string team_id, std::vector<TextPair> pairs) {
                     // Each pair keeps its order: ("a", "b") becomes a move whose first field is
                     // "a" and whose second is "b", so the caller's order must match the fields of
                     // TeamMove. The texts are moved out, so pairs must not be read after the
                     // loop. An empty list gives no moves and the operation still runs.
                     std::vector<db::TeamMove> moves;
                     moves.reserve(pairs.size());
                     for (TextPair& pair : pairs) moves.push_back({std::move(pair.first), std::move(pair.second)});
                     return db::db_delete_team(db, team_id, moves, ctx.session.viewer(), clocks_of(ctx));
                   }));

  registry.add(command("set_department_admin", Mode::Sync, rights::general_admin_departments(), state<DbState>("state"),
                       required<std::string>("teamId"), optional<std::string>("assigneeId"))
                   .body([](const Context& ctx, DbState& db, std::string team_id, std::optional<std::string> person_id) {
                     // A call without assigneeId reaches the operation as nullopt, not as an empty
                     // id.
                     return db::db_set_department_admin(db, team_id, view_of(person_id), ctx.session.viewer(), clocks_of(ctx));
                   }));
}

// Admin and lead changes ask for manages_other_person; role, time zone and day start ask for
// own_or_managed_person.
void register_lead_and_zone_commands(dispatch::Registry& registry) {
  registry.add(command("set_assignee_admin", Mode::Sync, rights::manages_other_person(), state<DbState>("state"),
                       required<std::string>("assigneeId"), required<bool>("admin"))
                   .body([](const Context& ctx, DbState& db, std::string person_id, bool admin) {
                     return db::db_set_assignee_admin(db, person_id, admin, ctx.session.viewer(), clocks_of(ctx));
                   }));

  registry.add(command("set_assignee_lead", Mode::Sync, rights::manages_other_person(), state<DbState>("state"),
                       required<std::string>("assigneeId"), optional<std::string>("leadId"))
                   .body([](const Context& ctx, DbState& db, std::string person_id, std::optional<std::string> lead_id) {
                     return db::db_set_assignee_lead(db, person_id, view_of(lead_id), ctx.session.viewer(), clocks_of(ctx));
                   }));

  registry.add(command("set_assignee_role", Mode::Sync, rights::own_or_managed_person(), state<DbState>("state"),
                       required<std::string>("assigneeId"), required<std::string>("role"))
                   .body([](const Context& ctx, DbState& db, std::string person_id, std::string role) {
                     return db::db_set_assignee_role(db, person_id, role, ctx.session.viewer(), clocks_of(ctx));
                   }));

  // The claimed actor and admin right count only as far as the person who
  // acts really is that person and holds that right, as the rights decide
  // before the operation runs.
  registry.add(command("set_assignee_time_zone", Mode::Sync, rights::own_or_managed_person(), state<DbState>("state"),
                       required<std::string>("assigneeId"), required<std::string>("zone"),
                       required<std::string>("byAssigneeId"), optional_flag("generalAdmin"))
                   .body([](const Context& ctx, DbState& db, std::string person_id, std::string zone,
                            std::string by_assignee_id, bool general_admin) {
                     // Weighs the claims against the session's own person. Only the resulting
                     // change goes on to the operation; by_assignee_id and general_admin as sent
                     // by the caller must not be passed further.
                     const db::ZoneChange change = rights::decide_zone_change(db, ctx.session.person_id(), person_id,
                                                                              by_assignee_id, general_admin);
                     return db::db_set_assignee_time_zone(db, person_id, zone, change, db::offline_relay(), ctx.session.viewer(), clocks_of(ctx));
                   }));

  registry.add(command("set_assignee_day_start", Mode::Sync, rights::own_or_managed_person(), state<DbState>("state"),
                       required<std::string>("assigneeId"), required<ZonedMs>("fromDay"),
                       required<Duration>("offsetMs"), required<std::string>("byAssigneeId"),
                       optional_flag("generalAdmin"))
                   .body([](const Context& ctx, DbState& db, std::string person_id, ZonedMs from_day,
                            Duration offset_ms, std::string by_assignee_id,
                            bool general_admin) -> Result<TimelineSnapshot> {
                     // Comes first, so a day out of range ends the call before the claims are
                     // weighed or anything is stored.
                     TRY(check_time_ms(from_day));
                     // The same decision as for the time zone. person_id is the person being
                     // changed and by_assignee_id the claimed actor; both are plain strings, so a
                     // swap would compile unnoticed.
                     const db::ZoneChange change = rights::decide_zone_change(db, ctx.session.person_id(), person_id,
                                                                              by_assignee_id, general_admin);
                     return db::db_set_assignee_day_start(db, person_id, from_day, offset_ms, change, db::offline_relay(), ctx.session.viewer(), clocks_of(ctx));
                   }));
}

void register_edit_commands(dispatch::Registry& registry) {
  // Two steps: the database change, then the linked accounts' new name and
  // photo. A failed account step is the answer; the database change stays.
  registry.add(command("update_assignee", Mode::Sync, rights::own_or_managed_person(), state<AuthState>("auth"),
                       state<DbState>("state"), required<std::string>("assigneeId"), required<std::string>("name"),
                       optional<std::string>("avatarUrl"))
                   .body([](const Context& ctx, AuthState& auth, DbState& db, std::string person_id, std::string name,
                            std::optional<std::string> avatar_url) {
                     // The account steps go in as callbacks, so the operation can reach the linked
                     // accounts without being given AuthState itself.
                     return db::update_assignee(db, person_id, name, view_of(avatar_url), account_steps(auth), ctx.session.viewer(), clocks_of(ctx));
                   }));

  // Refused as a whole, before anything changes, when the person who acts
  // is among the people to delete.
  registry.add(command("delete_assignee", Mode::Sync, rights::manages_other_person(), state<AuthState>("auth"),
                       state<DbState>("state"), required<std::string>("assigneeId"), optional_flag("withReports"))
                   .body([](const Context& ctx, AuthState& auth, DbState& db, std::string person_id,
                            bool with_reports) -> Result<TimelineSnapshot> {
                     // The body makes no check of its own: it passes the acting person's id along
                     // with with_reports, so the operation can compare that id with the people to
                     // be deleted.
                     return db::delete_assignee(db, person_id, with_reports, ctx.session.person_id(),
                                                account_steps(auth), ctx.session.viewer(), clocks_of(ctx));
                   }));

  registry.add(command("reorder_assignees", Mode::Sync, rights::manages_listed_people(), state<DbState>("state"),
                       dispatch::required_list<std::string>("orderedIds", list_bound(ListKind::People, "orderedIds")))
                   .body([](const Context& ctx, DbState& db, std::vector<std::string> ordered_ids) {
                     // The ids go on in the order sent, without sorting or removing repeats here.
                     return db::db_reorder_assignees(db, ordered_ids, ctx.session.viewer(), clocks_of(ctx));
                   }));
}

}  // namespace

// The groups above are local to this file, so this is their one way into the registry: a new group
// has no effect until it is called here.
void register_people_commands(dispatch::Registry& registry) {
  register_department_commands(registry);
  register_lead_and_zone_commands(registry);
  register_edit_commands(registry);
}

}  // namespace tidemarrow::commands
