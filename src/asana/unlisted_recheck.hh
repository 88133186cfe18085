#pragma once
// During an import: the person's active linked tasks that Asana no longer
// lists as open for them. Each is asked about on its own and ends up gone
// (Asana answers 404), to be completed locally (closed, out of the token's
// reach, or handed to someone else at least two minutes ago), or left for
// a later import (unchanged since its stored stamp, a failed read, or a
// hand-over still settling).

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "asana/asana_client.hh"
#include "timeline/types/asana_import.hh"

namespace tidemarrow::asana {

struct UnlistedTasks {
  std::vector<ClosedTask> to_complete;  // in the order of the linked gids
  std::vector<std::string> gone_gids;   // likewise
};

// Never fails: a task whose state cannot be read is skipped.
UnlistedTasks recheck_unlisted_tasks(AsanaClient& client, std::string_view person_gid,
                                     const std::vector<std::string>& linked_gids,
                                     const std::vector<std::string>& open_gids,
                                     const std::map<std::string, std::string>& stored_stamps);

}  // namespace tidemarrow::asana
