#pragma once
// The slot commands: changing, moving, copying, creating, deleting,
// reordering and restoring slots. Each hands its decoded arguments to one
// slot operation, acting for the call's person, and answers the snapshot.

#include "app/dispatch/registry.hh"

namespace tidemarrow::commands {

void register_slot_commands(dispatch::Registry& registry);

}  // namespace tidemarrow::commands
