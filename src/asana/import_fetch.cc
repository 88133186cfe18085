/*
 * Builds the records of an import in two passes over the picked people. The first reads each
 * person's tasks, due dates and, where the profile is not fresh, photo; the second plans the dated
 * tasks, lists the open gids and checks the stored links against Asana. The first must finish
 * before the second starts, because it yields the task total that the second reports progress
 * against. ReadPerson carries the results across, at the same index as the person. A failed
 * listing ends the whole fetch, while a failed photo or history read only leaves its part out.
 */
#include "asana/import_fetch.hh"

#include <limits>
#include <optional>
#include <utility>

#include "asana/assignment_history.hh"
#include "asana/due_planner.hh"
#include "asana/photo.hh"
#include "asana/task_html.hh"
#include "asana/task_reads.hh"
#include "asana/unlisted_recheck.hh"
#include "base/json/write.hh"
#include "base/unicode_text.hh"

namespace tidemarrow::asana {
namespace {

// What phase 1 read of one person.
struct ReadPerson {
  std::vector<WireTask> tasks;
  std::vector<TaskDue> dues;  // one per task
  std::string photo;
};

// An empty sink is allowed and means no progress; calling an empty std::function would throw.
void tell(const ProgressSink& progress, std::uint64_t done, std::uint64_t total, std::string label) {
  if (progress) progress(ImportProgress{done, total, std::move(label)});
}

// Trimming only decides whether the name is blank; a name with text keeps its outer spaces.
std::string title_of(const WireTask& task) {
  if (task.name && !trim_unicode_white_space(*task.name).empty()) return *task.name;
  return std::string(kUntitledTask);
}

std::string due_text_of(const WireTask& task) {
  // An empty due_at counts as absent and falls through to due_on.
  if (task.due_at && !task.due_at->empty()) return *task.due_at;
  if (task.due_on) return *task.due_on;
  return {};
}

// The first match wins, so a gid listed twice gets the same plan both times.
const PlannedTask* plan_of(const std::vector<PlannedTask>& plan, const std::string& gid) {
  for (const PlannedTask& p : plan) {
    if (p.gid == gid) return &p;
  }
  return nullptr;
}

ImportedTask imported_task(const WireTask& task, std::int64_t start, std::int64_t length, std::int64_t deadline) {
  ImportedTask out;
  out.gid = task.gid;
  out.title = title_of(task);
  out.description = task_description_html(task.permalink_url.value_or(std::string()), task.notes.value_or(std::string()));
  out.path = asana_task_path(task);
  out.due = due_text_of(task);
  out.modified_at = task.modified_at.value_or(std::string());
  out.planned_start_ms = ZonedMs(start);
  out.planned_length_ms = Duration(length);
  out.deadline_ms = ZonedMs(deadline);
  return out;
}

std::vector<DoneTaskCheck> check_done_tasks(AsanaClient& client, const std::string& person_gid,
                                            const std::vector<std::pair<std::string, std::string>>& done_links,
                                            const std::map<std::string, std::string>& listed) {
  std::vector<DoneTaskCheck> checks;
  // Read once, so every task of this person is judged against the same moment.
  const std::int64_t now = utc_now_ms(client.connection());
  for (const auto& [gid, stored] : done_links) {
    const auto found = listed.find(gid);
    // History costs a request per task, so it is read only for a done task that is listed as open
    // with a stamp unlike the stored one.
    if (found == listed.end() || found->second.empty() || found->second == stored) continue;
    Result<std::vector<AssignmentEvent>> history = asana_assignment_history(client, gid);
    // Without a history there is no verdict; the task is left out and the import goes on.
    if (!history.ok()) continue;
    const std::int64_t stamp_ms =
        parse_rfc3339_utc_ms(stored).value_or(std::numeric_limits<std::int64_t>::min());
    const DoneVerdict verdict = done_task_verdict(history.value(), person_gid, stamp_ms, now);
    checks.push_back(DoneTaskCheck{gid, found->second, verdict_number(verdict)});
  }
  return checks;
}

}  // namespace

std::string import_progress_json(const ImportProgress& progress) {
  std::string out;
  write_json(out, progress);
  return out;
}

std::map<std::string, std::string> map_listed_stamps(const std::vector<WireTask>& tasks) {
  std::map<std::string, std::string> stamps;
  for (const WireTask& task : tasks) stamps[task.gid] = task.modified_at.value_or(std::string());
  return stamps;
}

int verdict_number(DoneVerdict verdict) {
  switch (verdict) {
    case DoneVerdict::HandedBack:
      return kHandedBackVerdict;
    case DoneVerdict::TooRecent:
      return kTooRecentVerdict;
    case DoneVerdict::NotHandedBack:
      break;
  }
  // Reached for NotHandedBack and for any value outside the enum, so an unknown verdict never
  // counts as a hand-back.
  return kNotHandedBackVerdict;
}

Result<FetchedImport> fetch_asana_import(AsanaClient& client, const FetchInputs& inputs, const ProgressSink& progress) {
  const std::vector<PickedPerson>& people = inputs.people;
  const ImportBaselines& baselines = inputs.baselines;

  // Phase 1: every person's listing and photo.
  std::vector<ReadPerson> read(people.size());
  std::uint64_t total_tasks = 0;
  for (std::size_t i = 0; i < people.size(); ++i) {
    const PickedPerson& person = people[i];
    tell(progress, i, people.size(), "Reading tasks of " + person.name);
    TRY_ASSIGN(read[i].tasks, asana_list_tasks(client, inputs.workspace_gid, person.gid));
    // Exactly 20000 tasks pass; one more fails the import for everyone, not just this person.
    if (read[i].tasks.size() > kMaxListedTasksPerPerson) {
      return make_error(std::string(kUnexpectedAnswer) + "more than " + std::to_string(kMaxListedTasksPerPerson) +
                        " open tasks for one person");
    }
    // Keeps dues parallel to tasks; the second pass pairs them by index.
    for (const WireTask& task : read[i].tasks) read[i].dues.push_back(task_due(task, inputs.zone));
    if (!baselines.fresh_profiles.contains(person.gid)) read[i].photo = asana_fetch_photo(client, person.gid);
    total_tasks += read[i].tasks.size();
  }

  // Phase 2: the records, the open gids, the recheck and the done checks.
  FetchedImport fetched;
  std::uint64_t step = 0;
  for (std::size_t i = 0; i < people.size(); ++i) {
    const PickedPerson& person = people[i];
    ReadPerson& listed = read[i];
    std::vector<DatedTask> dated;
    dated.reserve(listed.tasks.size());
    // The entries point into listed.tasks, so that vector must not change while dated is in use.
    for (std::size_t t = 0; t < listed.tasks.size(); ++t) dated.push_back(DatedTask{&listed.tasks[t], listed.dues[t]});
    const std::vector<PlannedTask> plan =
        plan_task_durations(collect_dated_tasks(dated), std::numeric_limits<std::int64_t>::min());

    ImportedPerson out;
    out.gid = person.gid;
    out.name = person.name;
    out.photo = std::move(listed.photo);
    // Depends on the baseline alone: it is true even when the photo read gave nothing and photo is
    // empty.
    out.profile_refreshed = !baselines.fresh_profiles.contains(person.gid);
    for (std::size_t t = 0; t < listed.tasks.size(); ++t) {
      const WireTask& task = listed.tasks[t];
      // step runs on across people and is reported before it is raised, so the first task shows 0
      // and the last total_tasks - 1; the "Saving" step completes the count.
      tell(progress, step++, total_tasks, "Tasks: " + (task.name ? *task.name : std::string("task")));
      if (listed.dues[t].kind == TaskDue::Kind::None) {
        // Undated tasks skip the planner, and zero stands for both no start and no deadline.
        out.tasks.push_back(imported_task(task, 0, kUndatedTaskLengthMs, 0));
        continue;
      }
      // A dated task the planner could not place is not passed on.
      if (const PlannedTask* planned = plan_of(plan, task.gid)) {
        out.tasks.push_back(imported_task(task, planned->start, planned->duration, planned->deadline));
      }
    }

    // This listing, not the tasks read in the first pass, decides which active links count as
    // having left the person's list.
    TRY_ASSIGN(out.open_gids, asana_list_task_gids(client, inputs.workspace_gid, person.gid));
    const std::map<std::string, std::string> stamps = map_listed_stamps(listed.tasks);

    // Static so that both branches of the choice below are lvalues and the stored links are not
    // copied.
    static const std::vector<std::string> kNoLinks;
    const auto active = baselines.active_by_person.find(person.gid);
    UnlistedTasks unlisted = recheck_unlisted_tasks(
        client, person.gid, active == baselines.active_by_person.end() ? kNoLinks : active->second, out.open_gids,
        baselines.modified_by_gid);
    out.closed_tasks = std::move(unlisted.to_complete);
    out.gone_gids = std::move(unlisted.gone_gids);

    if (const auto done = baselines.done_by_person.find(person.gid); done != baselines.done_by_person.end()) {
      out.done_task_checks = check_done_tasks(client, person.gid, done->second, stamps);
    }
    // Counts the records made, which may be fewer than total_tasks when the planner left a dated
    // task out.
    fetched.summary.tasks += out.tasks.size();
    fetched.persons.push_back(std::move(out));
  }
  fetched.summary.people = people.size();
  tell(progress, total_tasks, total_tasks, "Saving");
  return fetched;
}

}  // namespace tidemarrow::asana
