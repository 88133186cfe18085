#pragma once
// The reads of tasks: a person's open tasks with the fields an import
// needs, their gids alone, one task's state, and a task's stories.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "asana/asana_client.hh"
#include "asana/wire_records.hh"

namespace tidemarrow::asana {

inline constexpr std::string_view kTaskListingFields =
    "name,notes,due_on,due_at,permalink_url,modified_at,memberships.project.name,parent.name";
inline constexpr std::string_view kStoryFields = "resource_subtype,text,created_at,created_by.name,assignee";

Result<std::vector<WireTask>> asana_list_tasks(AsanaClient& client, std::string_view workspace_gid,
                                               std::string_view assignee_gid);
// The gids of the same tasks, in Asana's order; elements without a gid left out.
Result<std::vector<std::string>> asana_list_task_gids(AsanaClient& client, std::string_view workspace_gid,
                                                      std::string_view assignee_gid);
Result<std::vector<WireStory>> asana_list_stories(AsanaClient& client, std::string_view task_gid);

// One task's state, or why there is none.
struct TaskGone {};
struct TaskNoAccess {};
struct TaskStateError {
  std::string text;
};
using TaskStateResult = std::variant<WireTaskState, TaskGone, TaskNoAccess, TaskStateError>;

// Gone on a 404, no access on a 403, else the failure's text.
TaskStateResult asana_get_task_state(AsanaClient& client, std::string_view task_gid);
TaskStateResult task_state_job(std::string_view token, std::string_view task_gid, const AsanaConnection& connection);

}  // namespace tidemarrow::asana
