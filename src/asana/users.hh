#pragma once
// The people of one Asana workspace, for the import dialog: every page
// read, each user made an AsanaUser, the list sorted by lower-case name.

#include <string_view>
#include <vector>

#include "asana/asana_client.hh"
#include "asana/wire_records.hh"

namespace tidemarrow::asana {

std::vector<AsanaUser> collect_asana_users(const std::vector<WireUser>& users);

// Stable; the key is the name lower-cased by the Unicode default mapping,
// compared byte by byte.
void sort_asana_users_by_name(std::vector<AsanaUser>& users);
void insertion_sort_asana_users_by_name(std::vector<AsanaUser>& users);

Result<std::vector<AsanaUser>> asana_list_users(AsanaClient& client, std::string_view workspace_gid);
Result<std::vector<AsanaUser>> list_users_job(std::string_view token, std::string_view workspace_gid,
                                              const AsanaConnection& connection);

}  // namespace tidemarrow::asana
