#pragma once
// Making the feed's items: a "deadline" item says that a task will end after
// its deadline, an "arrival" item that an Asana import has newly given a
// task to a person. Items are built from the task's pieces (the first
// piece's id is the task id; later pieces name it in `part_of`) and stored
// with insert_update.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.hh"
#include "readmodel/db_state.hh"
#include "store/db_clocks.hh"
#include "store/sql/connection.hh"
#include "timeline/types/feed.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

// The stored pieces of a task, by start text.
Result<std::vector<Slot>> task_pieces(Connection& conn, std::string_view task_id);

// The task's reference (title and deadline of the piece whose id is the
// task id, else of the earliest piece); nothing when it has no pieces.
Result<std::optional<UpdateRef>> task_update_ref(Connection& conn, std::string_view task_id);

// The person's name; "" when there is no such person or the read fails.
std::string assignee_name(Connection& conn, std::string_view person_id);

// The greatest of `start` and the pieces' end times written as text,
// compared byte by byte.
std::string latest_end_text(const std::vector<Slot>& pieces, std::string start);

// A "deadline" item about the task for the person, with the other tasks
// that stand before it (those without pieces left out); nothing when the
// task has no pieces.
Result<std::optional<UpdateItem>> build_task_update(Connection& conn, ZonedMs created_at_ms,
                                                    std::string_view person_id, std::string_view task_id,
                                                    const std::vector<std::string>& other_task_ids);

// Records a "deadline" item for each listed task that really is late and
// whose (task, deadline text) has no stored item yet. Prunes first. Holds
// the DbState lock; failures are logged with "db" and end the run (items
// stored before stay).
Status record_deadline_updates(DbState& state, const std::vector<std::string>& task_ids,
                               const Clocks& clocks);

// A late task as the import's reconciliation hands it over: the person the
// item is for, the task, and the new tasks that start before it on its row.
struct DeadlineRecord {
  std::string person_id;
  std::string task_id;
  std::vector<std::string> others;
  bool operator==(const DeadlineRecord&) const = default;
};

// Inside the import's transaction, on its locked connection: a "deadline"
// item for every record, then an "arrival" item for every new task, in
// ascending byte order of the task ids. No test is repeated here.
Status record_task_updates(Connection& conn, ZonedMs created_at_ms, const std::vector<DeadlineRecord>& records,
                           const std::unordered_set<std::string>& new_task_ids);

}  // namespace tidemarrow::db
