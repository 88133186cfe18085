#pragma once
// Who a call acts as, in the accounts' terms: the first account linked to
// the session's person. The session says who acts, whichever way the call
// came in (the desktop's stored session or a service token), so a client
// never acts as, or changes what is seen by, another.

#include <optional>
#include <string>

#include "auth/auth_state.hh"
#include "app/dispatch/context.hh"
#include "base/result.hh"
#include "timeline/types/edge_records.hh"

namespace tidemarrow::commands {

// The acting account as the page sees it; nothing when nobody is signed in.
Result<std::optional<SessionUser>> acting_account(AuthState& auth, const dispatch::Context& ctx);

// The acting account's login; "Not signed in" without one.
Result<std::string> acting_login(AuthState& auth, const dispatch::Context& ctx);

}  // namespace tidemarrow::commands
