#pragma once
// The end of an import's work on one person's first row: every open task
// the row does not hold yet becomes a one-hour slot laid to end by its
// deadline where it can, the row is laid out and stored, the new pieces take
// their task's Asana stamp, the tasks completed before get their done pieces
// merged, the row is re-planned from today when anything changed, and the
// person's profile is stamped as freshly read.
//
// Runs on the import's connection inside its transaction; takes no lock and
// logs nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/result.hh"
#include "ops/asana/asana_linked_sync.hh"
#include "store/sql/connection.hh"
#include "store/utc_stamp.hh"
#include "timeline/types/asana_import.hh"

namespace tidemarrow::db {

// The length every imported task starts with, as an estimate.
inline constexpr Duration kImportedTaskLength = kOneHour;

struct PersonRowRef {
  std::string_view person_id;
  std::string_view row_id;
};

// Adds the ids of the tasks it creates to `created_task_ids`.
Status place_imported_tasks(Connection& conn, const ImportedPerson& person, PersonRowRef where, RowImportState state,
                            ZonedMs now_ms, std::unordered_set<std::string>& created_task_ids,
                            const UtcClock& clock = system_utc_clock());

}  // namespace tidemarrow::db
