#pragma once
// After an import has written its changes, every row is laid out again at
// the import's moment under the overdue rules; a row whose layout changed is
// stored. Each task that, so laid, can no longer end by its deadline is
// reported once per deadline text: to the user as an unfit task, and to the
// feed as a deadline record naming the tasks of this import that lie ahead
// of it in the row.
//
// Runs on the import's connection inside its transaction; takes no lock and
// logs nothing.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/result.hh"
#include "ops/feed/feed_items.hh"
#include "store/sql/connection.hh"
#include "store/utc_stamp.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

struct ImportReports {
  std::vector<UnfitTask> unfit;
  std::vector<DeadlineRecord> deadline_records;
};

// Appends to `reports`; what was appended before a failure stays there.
Status reconcile_after_import(Connection& conn, ZonedMs now_ms,
                              const std::unordered_set<std::string>& created_task_ids, ImportReports& reports,
                              const UtcClock& clock = system_utc_clock());

}  // namespace tidemarrow::db
