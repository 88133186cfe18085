#pragma once
// Which of a list of tasks Asana no longer knows: asked in batches of ten
// through Asana's batch endpoint. Never an error: a batch that fails
// reports none of its tasks.

#include <string>
#include <vector>

#include "asana/asana_client.hh"
#include "base/json/value.hh"

namespace tidemarrow::asana {

inline constexpr std::size_t kBatchSize = 10;

// The batch body of one chunk: {"data":{"actions":[...]}}, compact.
std::string batch_body(const std::vector<std::string>& gids);
// The gids whose result (paired by position) has "status_code" 404.
std::vector<std::string> gids_with_status_404(const std::vector<std::string>& gids,
                                              const std::vector<json::Value>& results);

std::vector<std::string> asana_find_deleted_tasks(AsanaClient& client, const std::vector<std::string>& gids);

}  // namespace tidemarrow::asana
