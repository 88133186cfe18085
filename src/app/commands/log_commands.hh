#pragma once
// The page's own error reports, appended to the error log.

#include "app/dispatch/registry.hh"

namespace tidemarrow::commands {

void register_log_commands(dispatch::Registry& registry);

}  // namespace tidemarrow::commands
