#include "app/commands/acting_account.hh"

#include "auth/sign_in.hh"

namespace tidemarrow::commands {

Result<std::optional<SessionUser>> acting_account(AuthState& auth, const dispatch::Context& ctx) {
  if (ctx.session.is_local_account()) return current_session(auth);
  if (!ctx.session.anyone_acts()) return std::optional<SessionUser>{};
  return account_of_person(auth, ctx.session.person_id());
}

Result<std::string> acting_login(AuthState& auth, const dispatch::Context& ctx) {
  // The local session is taken as stored, whether or not an account still
  // matches it: the step after it reports a missing account.
  if (ctx.session.is_local_account()) return session_login(auth);
  TRY_ASSIGN(const std::optional<SessionUser> account, acting_account(auth, ctx));
  if (!account) return make_error(std::string(kNotSignedInText));
  return account->login;
}

Result<std::optional<std::string>> acting_person(AuthState& auth, const dispatch::Context& ctx) {
  if (ctx.session.is_local_account()) return session_assignee_id(auth);
  if (!ctx.session.anyone_acts()) return std::optional<std::string>{};
  return std::optional<std::string>(std::string(ctx.session.person_id()));
}

}  // namespace tidemarrow::commands
