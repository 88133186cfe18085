// Applying one fetched Asana import: every write of it in one transaction
// under the lock, the first failure rolling all of it back.

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ops/asana/asana_flex_reset.hh"
#include "ops/asana/asana_import_db.hh"
#include "ops/asana/asana_imported_people.hh"
#include "ops/asana/asana_linked_sync.hh"
#include "ops/asana/asana_place_tasks.hh"
#include "ops/asana/asana_reconcile.hh"
#include "ops/feed/feed_items.hh"
#include "ops/offline/offline_relayout_db.hh"
#include "ops/settings/team_settings.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/sql/logged_failure.hh"
#include "store/sql/transaction.hh"

namespace tidemarrow::db {
namespace {

Status apply_person(Connection& conn, const ImportedPerson& person, ZonedMs now_ms,
                    std::unordered_set<std::string>& created_task_ids, const Clocks& clocks) {
  TRY_ASSIGN(const std::string person_id, upsert_imported_person(conn, person));
  TRY_ASSIGN(const std::string row_id, ensure_first_row(conn, person_id));
  TRY_ASSIGN(RowImportState row, sync_linked_slots(conn, person, row_id, now_ms));
  return place_imported_tasks(conn, person, PersonRowRef{person_id, row_id}, std::move(row), now_ms, created_task_ids,
                              clocks.utc);
}

Result<std::vector<UnfitTask>> apply_in_transaction(Connection& conn, const std::vector<ImportedPerson>& people,
                                                    const ImportWindow& window, const Clocks& clocks) {
  const ZonedMs now = window.now_ms;
  TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  TRY_ASSIGN(const bool reset_done, meta_flag_is_set(conn, meta_key::kFlexReset1));
  if (!reset_done) TRY(reset_flex_slots_once(conn, now));
  TRY(relay_offline_first_rows(conn, now, window.window_end_ms, window.skip_holidays));

  std::unordered_set<std::string> created_task_ids;
  for (const ImportedPerson& person : people) TRY(apply_person(conn, person, now, created_task_ids, clocks));

  TRY(relay_offline_first_rows(conn, now, window.window_end_ms, window.skip_holidays));
  ImportReports reports;
  TRY(reconcile_after_import(conn, now, created_task_ids, reports, clocks.utc));
  TRY(record_task_updates(conn, now, reports.deadline_records, created_task_ids));
  // An estimate mark is kept only while the work is still ahead.
  TRY(conn.execute("UPDATE slots SET estimate = 0 WHERE estimate = 1 AND status NOT IN ('pending', 'return')"));
  TRY(delete_meta_key(conn, meta_key::kSlotsCleared));
  TRY(touch_updated_at(conn, clocks.utc));
  TRY(commit_transaction(tx));
  return std::move(reports.unfit);
}

}  // namespace

Result<AppliedImport> apply_asana_import(DbState& state, std::vector<ImportedPerson> people, const ImportWindow& window,
                                         const SlotActor& actor, const Clocks& clocks) {
  DbState::Lock held = state.lock();
  Connection& conn = held.conn();
  const auto applied = [&]() -> Result<AppliedImport> {
    // The team's skip-holidays choice goes with the import and stays in
    // force even when the import itself fails.
    TRY(put_skip_holidays_in_force(conn, window.skip_holidays));
    TRY_ASSIGN(std::vector<UnfitTask> unfit, apply_in_transaction(conn, people, window, clocks));
    // Committed: a failing read-back must not report the saved import as
    // failed.
    Result<TimelineSnapshot> timeline = log_db_failure(answer_snapshot(conn, actor, clocks));
    if (!timeline.ok()) return AppliedImport{std::nullopt, std::move(unfit)};
    return AppliedImport{std::move(timeline).value(), std::move(unfit)};
  };
  return log_db_failure(applied());
}

}  // namespace tidemarrow::db
