#pragma once
// Who a call acts as, in the accounts' terms. On the local channels (the
// window, the command line) that is the stored session of `users.json`,
// and the signed-in person of the timeline follows it. Over the command
// service each call carries its own viewer, the person of its session
// token: the stored session and the process-wide signed-in person belong to
// the local user and are neither read nor changed for such a call, so one
// client never acts as, or changes what is seen by, another.

#include <optional>
#include <string>
#include <string_view>

#include "auth/auth_state.hh"
#include "app/dispatch/context.hh"
#include "base/result.hh"
#include "timeline/types/edge_records.hh"

namespace tidemarrow::commands {

bool is_local_call(const dispatch::Context& ctx);

// The acting account's login; "Not signed in" without one.
Result<std::string> acting_login(AuthState& auth, const dispatch::Context& ctx);

// The acting account's person; nothing when nobody is signed in.
Result<std::optional<std::string>> acting_person(AuthState& auth, const dispatch::Context& ctx);

// The acting account as the page sees it; nothing when nobody is signed in.
Result<std::optional<SessionUser>> acting_account(AuthState& auth, const dispatch::Context& ctx);

// Makes `person_id` the signed-in person of the timeline, for a local call.
void follow_local_session(const dispatch::Context& ctx, std::string_view person_id);

}  // namespace tidemarrow::commands
