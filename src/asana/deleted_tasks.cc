/*
 * Finds the tasks that are gone by sending gids in chunks to the batch endpoint and picking the
 * results with status 404. Gids and results are matched by position alone, so batch_body must
 * write its actions in the order of the gids. A chunk that fails at any step is skipped, and the
 * later chunks are still sent.
 */
#include "asana/deleted_tasks.hh"

#include <algorithm>

#include "base/json/read.hh"
#include "base/json/write.hh"

namespace tidemarrow::asana {
namespace {

// The value of `key` in an object (the first of repeats), or nullptr.
const json::Value* member(const json::Value& object, std::string_view key) {
  // Lets callers pass a value of any kind: null, an array or a number simply has no such member.
  if (object.kind != json::Kind::Object) return nullptr;
  for (const json::Member& m : object.members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

}  // namespace

std::string batch_body(const std::vector<std::string>& gids) {
  std::string body = R"({"data":{"actions":[)";
  bool first = true;
  for (const std::string& gid : gids) {
    if (!first) body += ',';
    first = false;
    body += R"({"method":"get","options":{"fields":["gid"]},"relative_path":)";
    // Two layers of escaping: path_segment for the URL, then append_string for the JSON string
    // around it.
    json::append_string(body, "/tasks/" + path_segment(gid));
    body += '}';
  }
  body += "]}}";
  return body;
}

std::vector<std::string> gids_with_status_404(const std::vector<std::string>& gids,
                                              const std::vector<json::Value>& results) {
  std::vector<std::string> out;
  // If fewer results than gids come back, the gids left over are not reported.
  const std::size_t pairs = std::min(gids.size(), results.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    const json::Value* status = member(results[i], "status_code");
    // The number 404 is required; the string "404" does not count.
    if (status != nullptr && status->kind == json::Kind::Int && status->integer == 404) out.push_back(gids[i]);
  }
  return out;
}

std::vector<std::string> asana_find_deleted_tasks(AsanaClient& client, const std::vector<std::string>& gids) {
  std::vector<std::string> deleted;
  for (std::size_t start = 0; start < gids.size(); start += kBatchSize) {
    // With 25 gids the chunks hold 10, 10 and 5.
    const std::vector<std::string> chunk(gids.begin() + static_cast<std::ptrdiff_t>(start),
                                         gids.begin() + static_cast<std::ptrdiff_t>(std::min(gids.size(), start + kBatchSize)));
    Result<HttpResponse> sent = client.agent().send(asana_request(client, "POST", "/batch", {}, batch_body(chunk)));
    // Only the API base's own answer can name a task gone.
    if (!sent.ok() || sent->status >= 400 || sent->body_at_limit || sent->redirected) continue;
    Result<json::Value> parsed = json::parse_text(sent->body);
    if (!parsed.ok()) continue;
    const json::Value* data = member(parsed.value(), "data");
    if (data == nullptr || data->kind != json::Kind::Array) continue;
    for (std::string& gid : gids_with_status_404(chunk, data->items)) deleted.push_back(std::move(gid));
  }
  return deleted;
}

}  // namespace tidemarrow::asana
