/*
 * Builds feed items from a task's stored pieces and hands them to insert_update. Two paths record
 * them: record_deadline_updates takes the lock itself and tests each task for lateness and for an
 * item already stored, while record_task_updates runs on the import's connection and takes its
 * records as given. Both make deadline items through build_task_update, which reads the pieces
 * again by itself; arrival items are put together in record_arrival. An arrival item lists the
 * late tasks whose records name the new task, so the two kinds can point at each other.
 */
#include "ops/feed/feed_items.hh"

#include <algorithm>
#include <unordered_map>

#include "base/uuid.hh"
#include "ops/feed/feed_store.hh"
#include "store/row_mapping.hh"
#include "ops/write_frame.hh"
#include "store/sql/row_collect.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/orderings/orderings_feed.hh"

namespace tidemarrow::db {
namespace {

// The query in deadline_item_stored spells this word out in its SQL, so the two must change
// together.
constexpr std::string_view kDeadlineKind = "deadline";
constexpr std::string_view kArrivalKind = "arrival";

// The piece whose id is the task id, else the earliest; nullptr for none.
const Slot* task_head(const std::vector<Slot>& pieces, std::string_view task_id) {
  if (pieces.empty()) return nullptr;
  const auto found = std::find_if(pieces.begin(), pieces.end(), [&](const Slot& s) { return s.id == task_id; });
  // Falling back to the front gives the earliest piece only because task_pieces orders by start;
  // the pointer reaches into the caller's vector and lives no longer than it.
  return found == pieces.end() ? &pieces.front() : &*found;
}

UpdateRef ref_of(const Slot& head, std::string_view task_id) {
  // The same deadline text is later compared in deadline_item_stored, so both sides must write it
  // with stored_deadline_text.
  return UpdateRef{std::string(task_id), head.title, stored_deadline_text(head.deadline_at)};
}

// A task is late when its pieces end after its deadline.
bool is_late(const std::vector<Slot>& pieces, const Slot& head) {
  // A task with a fixed status is never late; the deadline test also keeps the at() below from
  // meeting an empty value.
  if (!head.deadline_at || is_fixed_status(head.status)) return false;
  // One late piece is enough, and ending exactly on time is not late: with a deadline of 17:00 an
  // end at 17:00 passes and 17:01 does not.
  return std::any_of(pieces.begin(), pieces.end(),
                     [&](const Slot& piece) { return piece.end_at > head.deadline_at.at(); });
}

// Whether an item for this task and deadline text is stored. A payload that
// is not JSON is passed over rather than failing the whole test.
Result<bool> deadline_item_stored(Connection& conn, std::string_view task_id, std::string_view deadline_at) {
  // Matching on the deadline text as well lets a task whose deadline has moved get a new item.
  TRY_ASSIGN(const auto found, conn.query_optional(
                                   "SELECT 1 FROM updates WHERE kind = 'deadline' AND "
                                   "CASE WHEN json_valid(payload) THEN json_extract(payload, '$.task.slotId') END = ?1 "
                                   "AND "
                                   "CASE WHEN json_valid(payload) THEN json_extract(payload, '$.task.deadlineAt') END "
                                   "= ?2",
                                   [](const Statement& row) { return row.integer(0); }, task_id, deadline_at));
  return found.has_value();
}

Status record_locked(Connection& conn, const std::vector<std::string>& task_ids, const Clocks& clocks) {
  const ZonedMs now = clocks.zoned_now(conn.calendar());
  // Pruning comes before the stored test, so an item removed here no longer holds back a new one
  // for a task that is still late.
  TRY(prune_updates(conn, now));
  for (const std::string& task_id : task_ids) {
    TRY_ASSIGN(const std::vector<Slot> pieces, task_pieces(conn, task_id));
    const Slot* head = task_head(pieces, task_id);
    if (head == nullptr || !is_late(pieces, *head)) continue;
    TRY_ASSIGN(const bool stored, deadline_item_stored(conn, task_id, stored_deadline_text(head->deadline_at)));
    if (stored) continue;
    // This path is given no tasks that stand in front of the late one, so the item's list of
    // others stays empty.
    TRY_ASSIGN(const std::optional<UpdateItem> item, build_task_update(conn, now, head->assignee_id, task_id, {}));
    if (item) TRY(insert_update(conn, *item));
  }
  return {};
}

// For each task named among the records' other tasks, the records that name
// it, in record order and each once: built once per import, so that the
// arrival items cost one lookup each rather than a pass over every record.
using RecordsNaming = std::unordered_map<std::string_view, std::vector<const DeadlineRecord*>>;

RecordsNaming records_naming(const std::vector<DeadlineRecord>& records) {
  RecordsNaming naming;
  for (const DeadlineRecord& record : records) {
    for (const std::string& other : record.others) {
      // The keys and pointers refer into `records`, which must therefore outlive the map and stay
      // unchanged.
      std::vector<const DeadlineRecord*>& list = naming[other];
      // Records are walked one after another, so a repeat within one record finds that record at
      // the list's end: others x, y, x add it to x once.
      if (list.empty() || list.back() != &record) list.push_back(&record);
    }
  }
  return naming;
}

Status record_arrival(Connection& conn, ZonedMs created_at_ms, const RecordsNaming& naming,
                      const std::string& task_id) {
  TRY_ASSIGN(const std::vector<Slot> pieces, task_pieces(conn, task_id));
  const auto head = std::find_if(pieces.begin(), pieces.end(), [&](const Slot& s) { return s.id == task_id; });
  // Unlike task_head there is no fallback: without a piece whose id is the task id, no arrival is
  // recorded.
  if (head == pieces.end()) return {};
  std::vector<UpdateRef> others;
  if (const auto named = naming.find(task_id); named != naming.end()) {
    for (const DeadlineRecord* record : named->second) {
      TRY_ASSIGN(const std::optional<UpdateRef> late, task_update_ref(conn, record->task_id));
      if (late) others.push_back(*late);
    }
  }
  UpdateItem item;
  item.id = new_uuid();
  item.kind = std::string(kArrivalKind);
  item.created_at = created_at_ms;
  item.assignee_id = head->assignee_id;
  item.assignee_name = assignee_name(conn, head->assignee_id);
  item.task = ref_of(*head, task_id);
  item.others = std::move(others);
  return insert_update(conn, item);
}

}  // namespace

Result<std::vector<Slot>> task_pieces(Connection& conn, std::string_view task_id) {
  return query_rows(
      conn, "SELECT * FROM slots WHERE (id = ?1 OR part_of = ?1) ORDER BY start_at", RowPolicy::Stop,
      [](const Statement& row) { return slot_from_row(row); }, task_id);
}

Result<std::optional<UpdateRef>> task_update_ref(Connection& conn, std::string_view task_id) {
  TRY_ASSIGN(const std::vector<Slot> pieces, task_pieces(conn, task_id));
  const Slot* head = task_head(pieces, task_id);
  if (head == nullptr) return std::optional<UpdateRef>();
  return std::optional<UpdateRef>(ref_of(*head, task_id));
}

std::string assignee_name(Connection& conn, std::string_view person_id) {
  auto name = conn.query_optional(
      "SELECT name FROM assignees WHERE id = ?1", [](const Statement& row) { return row.text(0); }, person_id);
  // A failed read is swallowed here, so an item can still be stored, with an empty name, rather
  // than failing along with it.
  if (!name.ok() || !name->has_value()) return {};
  return std::move(**name);
}

std::string latest_end_text(const std::vector<Slot>& pieces, std::string start) {
  for (const Slot& piece : pieces) {
    std::string end = stored_time_text(piece.end_at);
    if (end > start) start = std::move(end);
  }
  return start;
}

Result<std::optional<UpdateItem>> build_task_update(Connection& conn, ZonedMs created_at_ms,
                                                    std::string_view person_id, std::string_view task_id,
                                                    const std::vector<std::string>& other_task_ids) {
  TRY_ASSIGN(const std::vector<Slot> pieces, task_pieces(conn, task_id));
  const Slot* head = task_head(pieces, task_id);
  if (head == nullptr) return std::optional<UpdateItem>();
  UpdateItem item;
  item.id = new_uuid();
  item.kind = std::string(kDeadlineKind);
  item.created_at = created_at_ms;
  item.assignee_id = std::string(person_id);
  item.assignee_name = assignee_name(conn, person_id);
  item.task = ref_of(*head, task_id);
  // The head test above has shown that there is a piece, so front() is valid here.
  item.due_at = latest_end_text(pieces, stored_time_text(pieces.front().end_at));
  for (const std::string& other : other_task_ids) {
    TRY_ASSIGN(const std::optional<UpdateRef> ref, task_update_ref(conn, other));
    if (ref) item.others.push_back(*ref);
  }
  return std::optional<UpdateItem>(std::move(item));
}

Status record_deadline_updates(DbState& state, const std::vector<std::string>& task_ids, const Clocks& clocks) {
  // Not one unit: each item stored stays, whatever befalls the next.
  return run_locked(state, [&](Connection& conn) { return record_locked(conn, task_ids, clocks); });
}

Status record_task_updates(Connection& conn, ZonedMs created_at_ms, const std::vector<DeadlineRecord>& records,
                           const std::unordered_set<std::string>& new_task_ids) {
  for (const DeadlineRecord& record : records) {
    TRY_ASSIGN(const std::optional<UpdateItem> item,
               build_task_update(conn, created_at_ms, record.person_id, record.task_id, record.others));
    if (item) TRY(insert_update(conn, *item));
  }
  std::vector<const std::string*> ids;
  ids.reserve(new_task_ids.size());
  for (const std::string& id : new_task_ids) ids.push_back(&id);
  // A hash set has no steady order; sorting pointers into it fixes the order of insertion without
  // copying the ids.
  sort_refs_by_first_text(ids);
  const RecordsNaming naming = records_naming(records);
  for (const std::string* id : ids) TRY(record_arrival(conn, created_at_ms, naming, *id));
  return {};
}

}  // namespace tidemarrow::db
