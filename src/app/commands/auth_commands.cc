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
  registry.add(command("auth_session", Mode::Sync, Right::Anyone, state<AuthState>("auth"))
                   .body([](const Context& ctx, AuthState& auth) { return acting_account(auth, ctx); }));

  // The signed-in person changes only once the account step has succeeded.
  // Over the command service the service keeps the session itself, so only
  // the password is checked here. Guesses are limited per login, per
  // client address and per login from each address; a refused attempt
  // answers at once with the text of a wrong password. Asynchronous: the slow password hash runs on a worker,
  // never under the lock that the other commands take in turn.
  registry.add(command("auth_login", Mode::Async, Right::Anyone, state<AuthState>("auth"),
                       required<std::string>("login"), required<std::string>("password"))
                   .body([](const Context& ctx, AuthState& auth, std::string login,
                            std::string password) -> Result<SessionUser> {
                     const SignInKeys keys{normalized_login(login), ctx.client};
                     if (!auth.sign_in_limits().admit(keys)) return make_error(std::string(kWrongLoginText));
                     if (!ctx.session.is_local_account()) {
                       TRY_ASSIGN(SessionUser user, check_password(auth, login, password));
                       auth.sign_in_limits().succeeded(keys);
                       return user;
                     }
                     TRY_ASSIGN(SessionUser user, sign_in(auth, login, password));
                     auth.sign_in_limits().succeeded(keys);
                     ctx.session.remember_local_sign_in(user.assignee_id);
                     return user;
                   }));

  registry.add(command("auth_logout", Mode::Sync, Right::SignedIn, state<AuthState>("auth"))
                   .body([](const Context& ctx, AuthState& auth) -> Status {
                     if (!ctx.session.is_local_account()) return {};
                     TRY(sign_out(auth));
                     ctx.session.remember_local_sign_in("");
                     return {};
                   }));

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
  registry.add(command("claim_assignee", Mode::Sync, rights::manages_other_person(), state<AuthState>("auth"), state<DbState>("state"),
                       required<std::string>("assigneeId"))
                   .body([](const Context& ctx, AuthState& auth, DbState& db,
                            std::string assignee_id) -> Result<SessionUser> {
                     TRY_ASSIGN(const TimelineSnapshot visible,
                                db::db_get_timeline_records(db, ctx.session.viewer(), clocks_of(ctx)));
                     TRY_ASSIGN(const Assignee person, claimable_person(visible, assignee_id));
                     TRY_ASSIGN(const std::string login, acting_login(auth, ctx));
                     TRY_ASSIGN(SessionUser user,
                                claim_for_session(auth, login, person.id, person.name, person.avatar_url));
                     ctx.session.remember_local_sign_in(user.assignee_id);
                     return user;
                   }));
}

}  // namespace tidemarrow::commands
