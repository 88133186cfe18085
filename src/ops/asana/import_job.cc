/*
 * Fetches an import from Asana, applies it to the database and then tries the daily sweep of
 * deleted tasks. The fetched persons are moved into the apply step, whose timeline and unfit list
 * make up the answer together with the fetch's summary. The sweep runs last and can only replace
 * the timeline in that answer; its failures end it early without reaching the caller.
 */
#include "ops/asana/import_job.hh"

#include <cstdio>
#include <optional>
#include <utility>

#include "asana/deleted_tasks.hh"
#include "base/json/write.hh"
#include "ops/asana/asana_import_db.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::asana {
namespace {

// Runs the once-a-day sweep after a committed import. Its own answer is
// only whether it ran through; `result` takes the removal's timeline.
void sweep_deleted_tasks(db::DbState& db, AsanaClient& client, const ImportJobInput& input, ImportResult& result) {
  const std::string today = sweep_day_of(input.clocks.zoned_now(*db.calendar()));
  const std::string key(kSweepDayKey);
  Result<std::optional<std::string>> last = db::meta_get_locked(db, key);
  if (!last.ok()) return;
  // Only equality counts, so a stored day that differs in any way, even a later one, lets the
  // sweep run.
  if (last.value() && *last.value() == today) return;
  Result<std::vector<std::string>> finished = db::finished_asana_gids(db);
  if (!finished.ok()) return;
  // Without a lock: other commands go on while Asana is asked.
  const std::vector<std::string> deleted = asana_find_deleted_tasks(client, finished.value());
  // With nothing deleted the timeline from the import stands, and the day is still marked as swept
  // below.
  if (!deleted.empty()) {
    Result<TimelineSnapshot> removed = db::delete_asana_tasks(db, deleted, input.actor, input.clocks);
    if (!removed.ok()) return;
    result.timeline = std::move(removed).value();
  }
  (void)db::meta_set_locked(db, key, today);
}

}  // namespace

void write_json(std::string& out, const ImportResult& result) {
  out += "{\"timeline\":";
  if (result.timeline) {
    write_json(out, *result.timeline);
  } else {
    out += "null";
  }
  out += ",\"summary\":";
  write_json(out, result.summary);
  out += ",\"unfit\":";
  json::append_array(out, result.unfit, [](std::string& o, const UnfitTask& u) { write_json(o, u); });
  out += '}';
}

// Counted from the start of the day, not from the moment itself: 15:30 on the 3rd gives 00:00 on
// the 11th.
ZonedMs planning_window_end(ZonedMs app_now_ms) { return day_start_of(app_now_ms) + kPlanningWindow; }

std::string sweep_day_of(ZonedMs app_now_ms) {
  const CivilDate date = civil_date_of(app_now_ms);
  // Zero padding gives one spelling per date, such as 2024-03-07, which the sweep's text
  // comparison relies on.
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(date.year), date.month, date.day);
  return text;
}

Result<ImportResult> asana_import_job(db::DbState& db, const AsanaConnection& connection, ImportJobInput input,
                                      const ProgressSink& progress) {
  AsanaClient client = new_asana_client(input.token, connection);
  TRY_ASSIGN(FetchedImport fetched, fetch_asana_import(client, input.fetch, progress));

  db::ImportWindow window;
  window.now_ms = input.now_ms;
  // The window follows the app clock, not the page's now.
  window.window_end_ms = planning_window_end(input.clocks.zoned_now(*db.calendar()));
  window.skip_holidays = input.skip_holidays;
  TRY_ASSIGN(db::AppliedImport applied,
             db::apply_asana_import(db, std::move(fetched.persons), window, input.actor, input.clocks));

  ImportResult result{std::move(applied.timeline), fetched.summary, std::move(applied.unfit)};
  sweep_deleted_tasks(db, client, input, result);
  return result;
}

}  // namespace tidemarrow::asana
