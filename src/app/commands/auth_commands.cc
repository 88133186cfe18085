#include "app/commands/auth_commands.hh"

#include <optional>
#include <string>
#include <vector>

#include "app/commands/acting_account.hh"
#include "app/commands/call_clocks.hh"
#include "app/dispatch/command.hh"
#include "app/rights/command_rights.hh"
#include "auth/login_match.hh"
#include "auth/sign_in.hh"
#include "auth/sign_in_limits.hh"
#include "readmodel/snapshot_loading.hh"

namespace tidemarrow::commands {

using dispatch::command;
using dispatch::Context;
using dispatch::Mode;
using dispatch::required;
using dispatch::Right;
using dispatch::state;
using db::DbState;

void register_auth_commands(dispatch::Registry& registry) {
  // With nobody signed in the dispatcher answers null itself.
  registry.add(command("auth_session", Mode::Sync, Right::Anyone, state<AuthState>("auth"))
                   .null_without_session()
                   .body([](const Context& ctx, AuthState& auth) { return acting_account(auth, ctx); }));

  // Only the password is checked here: the account that answers becomes
  // the session's where the call's session lives (the stored session of the
  // desktop, or a new token of the command service), and the signed-in
  // person changes only once that has succeeded. Guesses are limited per
  // login, per client address and per login from each address; a refused
  // attempt answers at once with the text of a wrong password.
  // Asynchronous: the slow password hash runs on a worker, never under the
  // lock that the other commands take in turn.
  registry.add(command("auth_login", Mode::Async, Right::Anyone, state<AuthState>("auth"),
                       required<std::string>("login"), required<std::string>("password"))
                   .signs_in()
                   .body([](const Context& ctx, AuthState& auth, std::string login,
                            std::string password) -> Result<SessionUser> {
                     const SignInKeys keys{normalized_login(login), ctx.client};
                     if (!auth.sign_in_limits().admit(keys)) return make_error(std::string(kWrongLoginText));
                     TRY_ASSIGN(SessionUser user, check_password(auth, login, password));
                     auth.sign_in_limits().succeeded(keys);
                     return user;
                   }));

  // The session ends where it lives before the body runs, whatever it
  // answers.
  registry.add(command("auth_logout", Mode::Sync, Right::SignedIn, state<AuthState>("auth"))
                   .signs_out()
                   .body([](const Context&, AuthState&) -> Status { return {}; }));

  registry.add(command("auth_set_show_hours", Mode::Sync, Right::SignedIn, state<AuthState>("auth"),
                       required<bool>("value"))
                   .body([](const Context& ctx, AuthState& auth, bool value) -> Result<SessionUser> {
                     TRY_ASSIGN(const std::string login, acting_login(auth, ctx));
                     return set_show_hours(auth, login, value);
                   }));

  registry.add(command("auth_login_assignees", Mode::Sync, Right::SignedIn, state<AuthState>("auth"))
                   .body([](const Context&, AuthState& auth) { return login_assignee_ids(auth); }));

  // The person check comes first and uses the snapshot the signed-in person
  // sees, so with nobody signed in every profile counts as gone.
  // Once claimed, the call's session acts for the claimed person.
  registry.add(command("claim_assignee", Mode::Sync, rights::manages_other_person(), state<AuthState>("auth"), state<DbState>("state"),
                       required<std::string>("assigneeId"))
                   .follows_claim()
                   .body([](const Context& ctx, AuthState& auth, DbState& db,
                            std::string assignee_id) -> Result<SessionUser> {
                     TRY_ASSIGN(const TimelineSnapshot visible,
                                db::db_get_timeline_records(db, ctx.session.viewer(), clocks_of(ctx)));
                     TRY_ASSIGN(const Assignee person, claimable_person(visible, assignee_id));
                     TRY_ASSIGN(const std::string login, acting_login(auth, ctx));
                     return claim_for_session(auth, login, person.id, person.name, person.avatar_url);
                   }));
}

}  // namespace tidemarrow::commands
