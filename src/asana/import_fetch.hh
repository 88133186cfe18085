#pragma once
// The Asana half of an import: for each picked person, their open tasks
// (planned from their due dates), their photo unless a cached profile is
// fresh, and their open task gids; then the recheck of their active linked
// tasks that left that list, and a verdict on each done linked task that
// changed in Asana. It reads no database: what it needs of the stored
// timeline comes in as the import's baselines. Progress goes out as
// "asana-import-progress" events while it works.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "asana/asana_client.hh"
#include "asana/assignment_history.hh"
#include "asana/wire_records.hh"
#include "base/result.hh"
#include "timeline/types/asana_import.hh"
#include "timeline/types/command_args.hh"
#include "timeline/types/edge_records.hh"
#include "timeline/types/zone.hh"

namespace tidemarrow::asana {

inline constexpr std::string_view kImportProgressEvent = "asana-import-progress";
inline constexpr std::string_view kUntitledTask = "Untitled task";
// A task without a due date: no place, two hours' work, no deadline.
inline constexpr std::int64_t kUndatedTaskLengthMs = 7200000;
// More open tasks than anyone plans with: a listing past this is refused
// rather than held in memory and written to the timeline.
inline constexpr std::size_t kMaxListedTasksPerPerson = 20000;

// Told of each step; must not throw. Whatever it does with the event, the
// fetch goes on.
using ProgressSink = std::function<void(const ImportProgress&)>;

struct FetchInputs {
  std::string workspace_gid;
  std::vector<PickedPerson> people;  // in the page's order, repeats kept
  ImportBaselines baselines;
  // Due dates are read in the app time zone.
  Zone zone;
};

struct FetchedImport {
  std::vector<ImportedPerson> persons;  // one per picked person, in order
  ImportSummary summary;
};

// {"done":…,"total":…,"label":"…"}
std::string import_progress_json(const ImportProgress& progress);

// Each listed task's gid → its modified_at (empty when absent); a gid
// listed twice keeps the later stamp.
std::map<std::string, std::string> map_listed_stamps(const std::vector<WireTask>& tasks);

// The DoneTaskCheck verdict number of a verdict: only a hand-back is the
// one that brings a done task back.
int verdict_number(DoneVerdict verdict);

// Fails only when a person's task listing or gid listing fails, with that
// text; nothing is then handed on.
Result<FetchedImport> fetch_asana_import(AsanaClient& client, const FetchInputs& inputs, const ProgressSink& progress);

}  // namespace tidemarrow::asana
