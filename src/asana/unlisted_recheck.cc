/*
 * Works out what became of linked tasks that are no longer among a person's open ones. Each such
 * task has its state read, and where that is not decisive its assignment history; the results are
 * sorted into gone tasks and tasks to complete, or left out when nothing can be said yet.
 */
#include "asana/unlisted_recheck.hh"

#include <algorithm>
#include <variant>

#include "asana/assignment_history.hh"
#include "asana/task_reads.hh"

namespace tidemarrow::asana {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& gid) {
  return std::find(list.begin(), list.end(), gid) != list.end();
}

// Whether an open task that left the person's list is theirs no more: no
// readable history says otherwise, its newest assignment is still the
// person's own, or the change has had two minutes to settle.
bool left_the_person(AsanaClient& client, std::string_view person_gid, const std::string& gid) {
  Result<std::vector<AssignmentEvent>> history = asana_assignment_history(client, gid);
  if (!history.ok() || history->empty()) return true;
  // The history runs from oldest to newest, so its last event is the current assignment.
  const AssignmentEvent& newest = history->back();
  if (newest.assignee_gid && *newest.assignee_gid == person_gid) return true;
  const std::int64_t now = utc_now_ms(client.connection());
  // A change 90,000 ms old is too fresh and the task is left out this time; at 120,000 ms it
  // counts. The wide type keeps the subtraction from overflowing on extreme times.
  return static_cast<__int128>(now) - newest.at >= kAssignmentSettleMs;
}

}  // namespace

UnlistedTasks recheck_unlisted_tasks(AsanaClient& client, std::string_view person_gid,
                                     const std::vector<std::string>& linked_gids,
                                     const std::vector<std::string>& open_gids,
                                     const std::map<std::string, std::string>& stored_stamps) {
  UnlistedTasks out;
  for (const std::string& gid : linked_gids) {
    if (contains(open_gids, gid)) continue;
    const TaskStateResult state = asana_get_task_state(client, gid);
    // A failed read proves nothing about the task, so it goes into neither list.
    if (std::holds_alternative<TaskStateError>(state)) continue;
    if (std::holds_alternative<TaskGone>(state)) {
      out.gone_gids.push_back(gid);
      continue;
    }
    if (std::holds_alternative<TaskNoAccess>(state)) {
      // The state could not be read, so there is no modification stamp to pass on.
      out.to_complete.push_back(ClosedTask{gid, std::string(), false});
      continue;
    }
    const WireTaskState& task = std::get<WireTaskState>(state);
    std::string modified = task.modified_at.value_or(std::string());
    const auto stored = stored_stamps.find(gid);
    // An unchanged stamp means nothing new since it was stored, which spares the history request.
    // A missing stamp cannot prove that, so the check goes on.
    if (!modified.empty() && stored != stored_stamps.end() && stored->second == modified) continue;
    // A completed task is decided without asking for its history.
    if (task.completed || left_the_person(client, person_gid, gid)) {
      out.to_complete.push_back(ClosedTask{gid, std::move(modified), false});
    }
  }
  return out;
}

}  // namespace tidemarrow::asana
