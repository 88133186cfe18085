#pragma once
// The database side of the Asana link: the reads an import starts from,
// applying a fetched import, completing and removing tasks that Asana
// closed or deleted, and giving a done task back.
//
// Each operation here takes the DbState lock itself and holds it for its
// whole run, the snapshot it answers included; none holds it while Asana is
// asked anything, so the command steps re-read what they change. Failures
// are logged with the tag "db". Snapshots are narrowed for the acting
// person.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hh"
#include "ops/slot_command_frame.hh"
#include "readmodel/db_state.hh"
#include "store/db_clocks.hh"
#include "timeline/types/asana_import.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// --- before an import's fetch (read only, no transaction) -------------------

// The four baselines in one read under the lock; `now_ms` ages the cached
// profiles against kAsanaProfileMaxAgeMs.
Result<ImportBaselines> read_import_baselines(DbState& state, ZonedMs now_ms);

// --- applying a fetched import -------------------------------------------------

struct AppliedImport {
  // Absent when the import committed but its timeline could not be read
  // back (the failure is logged): the import is saved all the same.
  std::optional<TimelineSnapshot> timeline;
  std::vector<UnfitTask> unfit;
};

struct ImportWindow {
  // The import's current time, zoned milliseconds.
  ZonedMs now_ms;
  // The start of today in the app zone plus eight days.
  ZonedMs window_end_ms;
  bool skip_holidays = false;
};

// Writes the people's fetched tasks in one transaction; the first failure
// rolls everything back.
Result<AppliedImport> apply_asana_import(DbState& state, std::vector<ImportedPerson> people,
                                         const ImportWindow& window, const SlotActor& actor,
                                         const Clocks& clocks);

// --- one task's state in Asana ---------------------------------------------------

// The open pieces (pending, return, started) of the task with the Asana
// gid of the person each lies with.
Result<std::vector<PiecePair>> active_asana_pieces(DbState& state, const std::string& task_gid);

// Completes the named pieces at `now_ms`, writing `modified_at` as their
// stamp when it is not empty.
Result<TimelineSnapshot> complete_asana_tasks(DbState& state, const std::vector<std::string>& slot_ids,
                                              const std::string& modified_at, ZonedMs now_ms,
                                              const SlotActor& actor, const Clocks& clocks);

// --- tasks Asana deleted ----------------------------------------------------------

// Linked tasks finished locally: a piece done and none pending, return or
// started.
Result<std::vector<std::string>> finished_asana_gids(DbState& state);

// Removes every slot of the gids in one transaction.
Result<TimelineSnapshot> delete_asana_tasks(DbState& state, const std::vector<std::string>& gids,
                                            const SlotActor& actor, const Clocks& clocks);

Result<std::optional<std::string>> meta_get_locked(DbState& state, const std::string& key);
Status meta_set_locked(DbState& state, const std::string& key, const std::string& value);

// --- giving a done task back --------------------------------------------------------

struct ReturnedTask {
  // As records: the command reads the new piece and its person from it.
  TimelineSnapshot timeline;
  std::string return_task_id;
  // The due date sent to Asana, "%Y-%m-%d".
  std::string due_date;
};

Result<ReturnedTask> db_asana_return_done(DbState& state, const std::string& slot_id, ZonedMs now_ms,
                                          const SlotActor& actor, const Clocks& clocks);

// Undoes db_asana_return_done when Asana refused the give-back.
Result<TimelineSnapshot> drop_return_pieces(DbState& state, const std::string& return_task_id,
                                            const SlotActor& actor, const Clocks& clocks);

}  // namespace tidemarrow::db
