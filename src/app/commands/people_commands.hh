#pragma once
// People and departments: membership, creating, renaming and deleting
// departments and their admins, team leads and roles, personal time zones
// and day starts, editing and removing people, and their order.

#include "app/dispatch/registry.hh"

namespace tidemarrow::commands {

void register_people_commands(dispatch::Registry& registry);

}  // namespace tidemarrow::commands
