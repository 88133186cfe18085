#pragma once
// The right every Asana command needs: a signed-in person acts. Over the
// command service a call without a session never gets this far; on the
// local channels nobody may be signed in yet.

#include <string>
#include <string_view>

#include "app/dispatch/context.hh"
#include "base/result.hh"

namespace tidemarrow::rights {

inline constexpr std::string_view kNotSignedIn = "Not signed in";

inline Status require_signed_in(const dispatch::Context& ctx) {
  if (!ctx.session.anyone_acts()) return make_error(std::string(kNotSignedIn));
  return {};
}

}  // namespace tidemarrow::rights
