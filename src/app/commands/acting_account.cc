/*
 * Finds the account of the session's person and takes the login from it.
 */
#include "app/commands/acting_account.hh"

#include "auth/sign_in.hh"

namespace tidemarrow::commands {

Result<std::optional<SessionUser>> acting_account(AuthState& auth, const dispatch::Context& ctx) {
  // Nobody acting is a success with no account, which acting_login then turns into an error.
  if (!ctx.session.anyone_acts()) return std::optional<SessionUser>{};
  return account_of_person(auth, ctx.session.person_id());
}

Result<std::string> acting_login(AuthState& auth, const dispatch::Context& ctx) {
  TRY_ASSIGN(const std::optional<SessionUser> account, acting_account(auth, ctx));
  if (!account) return make_error(std::string(kNotSignedInText));
  return account->login;
}

}  // namespace tidemarrow::commands
