#include "app/commands/acting_account.hh"

#include "auth/sign_in.hh"
#include "timeline/db/current_viewer.hh"

namespace tidemarrow::commands {

bool is_local_call(const dispatch::Context& ctx) { return ctx.transport != dispatch::Transport::Service; }

Result<std::optional<SessionUser>> acting_account(AuthState& auth, const dispatch::Context& ctx) {
  if (is_local_call(ctx)) return current_session(auth);
  if (ctx.viewer_id.empty()) return std::optional<SessionUser>{};
  return account_of_person(auth, ctx.viewer_id);
}

Result<std::string> acting_login(AuthState& auth, const dispatch::Context& ctx) {
  // The local session is taken as stored, whether or not an account still
  // matches it: the step after it reports a missing account.
  if (is_local_call(ctx)) return session_login(auth);
  TRY_ASSIGN(const std::optional<SessionUser> account, acting_account(auth, ctx));
  if (!account) return make_error(std::string(kNotSignedInText));
  return account->login;
}

Result<std::optional<std::string>> acting_person(AuthState& auth, const dispatch::Context& ctx) {
  if (is_local_call(ctx)) return session_assignee_id(auth);
  if (ctx.viewer_id.empty()) return std::optional<std::string>{};
  return std::optional<std::string>(ctx.viewer_id);
}

void follow_local_session(const dispatch::Context& ctx, std::string_view person_id) {
  if (is_local_call(ctx)) db::set_current_viewer(person_id);
}

}  // namespace tidemarrow::commands
