#pragma once
// Who a call acts as, in the accounts' terms. For the desktop user's own
// session (the window, the command line) that is the stored session of
// `users.json`, and the desktop's signed-in person follows it. A service
// session carries its own person, that of its session token: the stored
// session and the desktop's signed-in person belong to the local user and
// are neither read nor changed for such a call, so one client never acts
// as, or changes what is seen by, another.

#include <optional>
#include <string>
#include <string_view>

#include "auth/auth_state.hh"
#include "app/dispatch/context.hh"
#include "base/result.hh"
#include "timeline/types/edge_records.hh"

namespace tidemarrow::commands {

// The acting account's login; "Not signed in" without one.
Result<std::string> acting_login(AuthState& auth, const dispatch::Context& ctx);

// The acting account's person; nothing when nobody is signed in.
Result<std::optional<std::string>> acting_person(AuthState& auth, const dispatch::Context& ctx);

// The acting account as the page sees it; nothing when nobody is signed in.
Result<std::optional<SessionUser>> acting_account(AuthState& auth, const dispatch::Context& ctx);

}  // namespace tidemarrow::commands
