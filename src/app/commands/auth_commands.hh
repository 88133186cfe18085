#pragma once
// The account commands: the session, signing in and out, the show-hours
// choice, which people have an account, and claiming a profile.

#include "app/dispatch/registry.hh"

namespace tidemarrow::commands {

void register_auth_commands(dispatch::Registry& registry);

}  // namespace tidemarrow::commands
