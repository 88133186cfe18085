#pragma once
// The work of one `asana_import`: the fetch from Asana (no lock held), the
// import applied to the database in one transaction, then at most once a
// day the sweep that removes the slots of finished tasks Asana no longer
// has. Once the import has committed, nothing later turns the answer into
// a failure: a sweep step that fails (the database side has logged it with
// the tag "db") leaves the sweep for the next import, and the committed
// timeline and its unfit list are answered.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "asana/asana_connection.hh"
#include "asana/import_fetch.hh"
#include "base/result.hh"
#include "ops/slot_command_frame.hh"
#include "readmodel/db_state.hh"
#include "store/db_clocks.hh"
#include "timeline/types/edge_records.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::asana {

// The meta key holding the app-zone date ("%Y-%m-%d") of the last sweep
// that ran through.
inline constexpr std::string_view kSweepDayKey = "asana_sweep_day";
// The planning window reaches eight days past the start of today.
inline constexpr Duration kPlanningWindow = 8 * kOneDay;

struct ImportJobInput {
  std::string token;
  FetchInputs fetch;
  // The import's now (zoned milliseconds) as the command received it.
  ZonedMs now_ms;
  bool skip_holidays = false;
  // Whom the answered timeline is narrowed for, and who acts.
  db::SlotActor actor;
  db::Clocks clocks;
};

struct ImportResult {
  // Absent (written as null) when the import was saved but its timeline
  // could not be read back; the page then asks for the timeline itself.
  std::optional<TimelineSnapshot> timeline;
  ImportSummary summary;
  std::vector<UnfitTask> unfit;
};

// {"timeline":…,"summary":…,"unfit":[…]}
void write_json(std::string& out, const ImportResult& result);

// The start of the app-zone day of `app_now_ms` plus eight days.
ZonedMs planning_window_end(ZonedMs app_now_ms);
// The app-zone date of `app_now_ms` as "%Y-%m-%d".
std::string sweep_day_of(ZonedMs app_now_ms);

// The whole job; an error only when the fetch or the apply failed, and then
// nothing of the import is stored.
Result<ImportResult> asana_import_job(db::DbState& db, const AsanaConnection& connection, ImportJobInput input,
                                      const ProgressSink& progress);

}  // namespace tidemarrow::asana
