#pragma once
// The team-wide settings: skip holidays, app time zone, planning edge, team
// holidays and work weekends.

#include "app/dispatch/registry.hh"

namespace tidemarrow::commands {

void register_settings_commands(dispatch::Registry& registry);

}  // namespace tidemarrow::commands
