#pragma once
// The Asana commands that need only the client: the connection's status,
// connecting a token, the account, a workspace's users, and the two writes
// the page starts (a comment, a re-assignment). All but asana_status run on
// the worker pool; each makes its own client and holds no lock while Asana
// is asked. Their rights are asana_rights.hh's.

#include "asana/asana_options.hh"
#include "app/dispatch/registry.hh"

namespace tidemarrow::commands {

inline constexpr std::string_view kPasteTokenText = "Paste your Asana personal access token";

void register_asana_commands(dispatch::Registry& registry, const asana::AsanaOptions& options);

}  // namespace tidemarrow::commands
