#pragma once
// Who a token belongs to and which workspaces that user sees.

#include <string_view>
#include <vector>

#include "asana/asana_client.hh"
#include "asana/wire_records.hh"

namespace tidemarrow::asana {

std::vector<AsanaWorkspace> to_asana_workspaces(const std::vector<WireNamed>& workspaces);
Result<AsanaAccount> asana_get_me(AsanaClient& client);
Result<AsanaAccount> get_me_job(std::string_view token, const AsanaConnection& connection);

}  // namespace tidemarrow::asana
