/*
 * Builds the GET requests for tasks and stories and turns the answers into records. The listings
 * go through the paged read, which hands back a Result; the single task's state uses the plain
 * read instead, because its outcome depends on the HTTP status and on whether a redirect was
 * followed.
 */
#include "asana/task_reads.hh"

namespace tidemarrow::asana {
namespace {

// Shared by both listings, so that they select the same tasks and differ just in the fields asked
// for. A completed_since of "now" makes Asana leave out completed tasks.
QueryPairs open_tasks_query(std::string_view workspace_gid, std::string_view assignee_gid, std::string_view fields) {
  return {{"workspace", std::string(workspace_gid)},
          {"assignee", std::string(assignee_gid)},
          {"completed_since", "now"},
          {"opt_fields", std::string(fields)}};
}

}  // namespace

Result<std::vector<WireTask>> asana_list_tasks(AsanaClient& client, std::string_view workspace_gid,
                                               std::string_view assignee_gid) {
  return asana_get_pages<WireTask>(client, "/tasks", open_tasks_query(workspace_gid, assignee_gid, kTaskListingFields));
}

Result<std::vector<std::string>> asana_list_task_gids(AsanaClient& client, std::string_view workspace_gid,
                                                      std::string_view assignee_gid) {
  // WireCreator serves here as a record with an optional gid. A failed read returns from this
  // function at once, so a partial list is not passed off as the full one.
  TRY_ASSIGN(std::vector<WireCreator> listed,
             asana_get_pages<WireCreator>(client, "/tasks", open_tasks_query(workspace_gid, assignee_gid, "gid")));
  std::vector<std::string> gids;
  gids.reserve(listed.size());
  for (WireCreator& item : listed) {
    // The gid is moved out of a list that is discarded afterwards.
    if (item.gid) gids.push_back(std::move(*item.gid));
  }
  return gids;
}

Result<std::vector<WireStory>> asana_list_stories(AsanaClient& client, std::string_view task_gid) {
  return asana_get_pages<WireStory>(client, "/tasks/" + path_segment(task_gid) + "/stories",
                                    {{"opt_fields", std::string(kStoryFields)}});
}

TaskStateResult asana_get_task_state(AsanaClient& client, std::string_view task_gid) {
  GetAnswer answer =
      asana_get_body(client, "/tasks/" + path_segment(task_gid), {{"opt_fields", "completed,modified_at,assignee"}});
  if (answer.body) {
    // A body that cannot be read becomes an error with the reader's text, not TaskGone, so a
    // garbled answer does not count as a deleted task.
    Result<Envelope<WireTaskState>> read = read_answer<Envelope<WireTaskState>>(*answer.body);
    if (read.ok()) return std::move(read->data);
    return TaskStateError{read.error_text()};
  }
  // Decided by the answer's status, never by words inside a message. Only
  // the API base itself can say a task is gone: its slots are removed on
  // that word, so a 404 from wherever a redirect led is just an error.
  const GetFailure& failure = answer.failure;
  if (failure.status == 404 && !failure.redirected) return TaskGone{};
  // Unlike the 404, a 403 counts even after a redirect. A redirected 404 falls through to the
  // error below.
  if (failure.status == 403) return TaskNoAccess{};
  return TaskStateError{failure.error.text};
}

TaskStateResult task_state_job(std::string_view token, std::string_view task_gid, const AsanaConnection& connection) {
  // The client lives for this one call; the result holds its own data and outlives it.
  AsanaClient client = new_asana_client(token, connection);
  return asana_get_task_state(client, task_gid);
}

}  // namespace tidemarrow::asana
