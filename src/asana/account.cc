/*
 * Reads a token's user and workspaces with one GET, through a client made for that single call,
 * and flattens the reply.
 */
#include "asana/account.hh"

namespace tidemarrow::asana {

std::vector<AsanaWorkspace> to_asana_workspaces(const std::vector<WireNamed>& workspaces) {
  std::vector<AsanaWorkspace> out;
  out.reserve(workspaces.size());
  // A workspace whose name is missing takes its gid; a name that is present but empty stays empty.
  for (const WireNamed& w : workspaces) out.push_back(AsanaWorkspace{w.gid, w.name.value_or(w.gid)});
  return out;
}

Result<AsanaAccount> asana_get_me(AsanaClient& client) {
  TRY_ASSIGN(Envelope<WireMe> me, asana_get<Envelope<WireMe>>(client, "/users/me", {{"opt_fields", "name,workspaces.name"}}));
  return AsanaAccount{me.data.name.value_or(std::string()), to_asana_workspaces(me.data.workspaces)};
}

Result<AsanaAccount> get_me_job(std::string_view token, const AsanaConnection& connection) {
  AsanaClient client = new_asana_client(token, connection);
  return asana_get_me(client);
}

}  // namespace tidemarrow::asana
