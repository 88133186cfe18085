#pragma once
// Comments on a slot: adding, editing and deleting them.

#include "app/dispatch/registry.hh"

namespace tidemarrow::commands {

void register_comments_commands(dispatch::Registry& registry);

}  // namespace tidemarrow::commands
