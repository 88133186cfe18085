/*
 * Lays each row out again after an import and gathers the tasks that come out late. The stored
 * slots of a row go through mark_overdue_pieces, and the result is saved only when
 * placement_changed finds a difference. The late tasks go to report_late_task whether or not the
 * row was saved, judged on the new layout. A meta flag keyed by task and deadline text stops a
 * second report, while a changed deadline text makes a new key and can be reported again.
 */
#include "ops/asana/asana_reconcile.hh"

#include <algorithm>
#include <limits>
#include <utility>

#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/row_readers.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/deadlines/overdue.hh"
#include "timeline/math/orderings/orderings_feed.hh"

namespace tidemarrow::db {
namespace {

std::vector<SlotTriple> placement_triples(const std::vector<Slot>& slots) {
  std::vector<SlotTriple> triples;
  triples.reserve(slots.size());
  for (const Slot& s : slots) triples.push_back(SlotTriple{s.id, s.start_at, s.duration_ms});
  // Sorting takes the order of the vectors out of the comparison, so the same pieces listed
  // differently count as unchanged.
  sort_text_text_number(triples);
  return triples;
}

// Only where a slot lies counts: a row whose pieces keep their ids, starts
// and lengths is not written, whatever else the layout changed.
bool placement_changed(const std::vector<Slot>& before, const std::vector<Slot>& after) {
  return placement_triples(before) != placement_triples(after);
}

// The tasks of this import that start before the late task's earliest piece,
// by their earliest such start, each once.
std::vector<std::string> tasks_ahead(const std::vector<Slot>& row, const std::string& late_task,
                                     const std::unordered_set<std::string>& created) {
  ZonedMs earliest = ZonedMs::max();
  bool any = false;
  for (const Slot& s : row) {
    if (s.task_id() != late_task) continue;
    earliest = std::min(earliest, s.start_at);
    any = true;
  }
  if (!any) earliest = ZonedMs();
  std::vector<TaskStartPair> starts;
  for (const Slot& s : row) {
    const std::string& task = s.task_id();
    if (task == late_task || !created.contains(task)) continue;
    const ZonedMs start = s.start_at;
    // Strictly before: with the late task at 10:00 and 14:00 the bound is 10:00, so a created task
    // at 09:00 is named and one at 10:00 is not.
    if (start < earliest) starts.push_back(TaskStartPair{start, task});
  }
  // Sorting before duplicates are dropped gives each task the place of its earliest piece: A at
  // 08:00, B at 08:30 and A at 09:00 become A, B.
  sort_number_text_pairs(starts);
  std::vector<std::string> ahead;
  for (TaskStartPair& p : starts) {
    if (std::find(ahead.begin(), ahead.end(), p.task_id) == ahead.end()) ahead.push_back(std::move(p.task_id));
  }
  return ahead;
}

Status report_late_task(Connection& conn, const std::vector<Slot>& after, const std::string& task_id,
                        const RowAndName& row, const std::unordered_set<std::string>& created, ImportReports& reports) {
  const auto first =
      std::find_if(after.begin(), after.end(), [&](const Slot& s) { return s.id == task_id || s.part_of == task_id; });
  if (first == after.end()) return {};
  const std::string key = meta_key::unfit(task_id, stored_deadline_text(first->deadline_at));
  TRY_ASSIGN(const bool reported, meta_flag_is_set(conn, key));
  if (reported) return {};
  // Set on the import's own connection, so a rollback takes the flag back together with the rest
  // and the task can be reported later.
  TRY(set_meta_flag(conn, key));
  reports.unfit.push_back(UnfitTask{first->title, first->deadline_at, row.person_name});
  reports.deadline_records.push_back(DeadlineRecord{first->assignee_id, task_id, tasks_ahead(after, task_id, created)});
  return {};
}

}  // namespace

Status reconcile_after_import(Connection& conn, ZonedMs now_ms,
                              const std::unordered_set<std::string>& created_task_ids, ImportReports& reports,
                              const UtcClock& clock) {
  TRY_ASSIGN(const std::vector<RowAndName> rows, rows_with_person_names(conn));
  // The markers are laid afresh by the rows stored below.
  TRY(conn.execute("UPDATE slots SET missed = 0 WHERE missed != 0"));
  for (const RowAndName& row : rows) {
    TRY_ASSIGN(std::vector<Slot> before, slots_of_row(conn, row.row_id));
    RowWithLateTasks laid = mark_overdue_pieces(conn.calendar(), before, now_ms);
    if (placement_changed(before, laid.slots)) TRY(save_slots(conn, row.row_id, laid.slots, clock));
    for (const std::string& task_id : laid.late_task_ids) {
      TRY(report_late_task(conn, laid.slots, task_id, row, created_task_ids, reports));
    }
  }
  return {};
}

}  // namespace tidemarrow::db
