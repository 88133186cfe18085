// Completing the local pieces of an Asana task that Asana reports finished
// or handed to someone else: listing its open pieces, then completing the
// chosen ones in one transaction.

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ops/asana/asana_import_db.hh"
#include "ops/slots/task_completion_db.hh"
#include "store/meta.hh"
#include "store/row_readers.hh"
#include "store/slot_queries.hh"
#include "store/sql/db_error.hh"
#include "store/sql/transaction.hh"
#include "timeline/math/slots/task_completion.hh"

namespace tidemarrow::db {
namespace {

constexpr std::string_view kClearStaleEstimates =
    "UPDATE slots SET estimate = 0 WHERE estimate = 1 AND status NOT IN ('pending', 'return')";

bool is_open(SlotStatus s) { return s == SlotStatus::Pending || s == SlotStatus::Return || s == SlotStatus::Started; }

// The named slots that are still open, in the given order. Another command
// may have finished or removed some since the caller looked; those are
// passed over.
Result<std::vector<Slot>> still_open_slots(Connection& conn, const std::vector<std::string>& slot_ids) {
  std::vector<Slot> open;
  std::unordered_set<std::string> seen;
  for (const std::string& id : slot_ids) {
    if (!seen.insert(id).second) continue;
    auto slot = slot_by_id(conn, id);
    if (!slot.ok()) {
      if (slot.error_text() == kQueryReturnedNoRows) continue;
      return std::move(slot).error();
    }
    if (is_open(slot->status)) open.push_back(std::move(slot).value());
  }
  return open;
}

Status complete_locked(Connection& conn, const std::vector<std::string>& slot_ids, const std::string& modified_at,
                       ZonedMs now_ms, const Clocks& clocks) {
  TRY_ASSIGN(std::vector<Slot> open, still_open_slots(conn, slot_ids));
  std::vector<PieceGroupEntry> entries;
  for (std::vector<Slot>& bucket : group_task_pieces(std::move(open))) {
    PieceGroupEntry entry;
    entry.row_id = bucket.front().row_id;
    entry.group.in_progress =
        std::any_of(bucket.begin(), bucket.end(), [](const Slot& s) { return s.status == SlotStatus::Started; });
    TRY_ASSIGN(const std::vector<Slot> done, complete_task_at(conn, std::move(bucket), now_ms));
    for (const Slot& piece : done) {
      if (!modified_at.empty()) {
        TRY(conn.execute("UPDATE slots SET asana_modified_at = ?1 WHERE id = ?2", modified_at, piece.id));
      }
      entry.group.piece_ids.push_back(piece.id);
    }
    entries.push_back(std::move(entry));
  }
  // Rows in order of first appearance; pieces without a row are completed
  // but there is no row to merge them in.
  std::vector<std::string> rows;
  for (const PieceGroupEntry& e : entries) {
    if (!e.row_id.empty() && std::find(rows.begin(), rows.end(), e.row_id) == rows.end()) rows.push_back(e.row_id);
  }
  for (const std::string& row_id : rows) {
    TRY(merge_task_pieces(conn, row_id, collect_values_for_key(entries, row_id), now_ms, clocks.utc));
  }
  TRY(conn.execute(kClearStaleEstimates));
  return touch_updated_at(conn, clocks.utc);
}

}  // namespace

Result<std::vector<PiecePair>> active_asana_pieces(DbState& state, const std::string& task_gid) {
  return run_locked(state, [&](Connection& conn) -> Result<std::vector<PiecePair>> {
    TRY_ASSIGN(std::vector<SlotAndPersonGid> found, open_slots_of_asana_task(conn, task_gid));
    std::vector<PiecePair> pairs;
    pairs.reserve(found.size());
    for (SlotAndPersonGid& s : found) pairs.push_back(PiecePair{std::move(s.slot_id), std::move(s.person_asana_gid)});
    return pairs;
  });
}

Result<TimelineSnapshot> complete_asana_tasks(DbState& state, const std::vector<std::string>& slot_ids,
                                              const std::string& modified_at, ZonedMs now_ms,
                                              const SlotActor& actor, const Clocks& clocks) {
  return run_write(state, actor.viewer(), clocks,
                   [&](Connection& conn) { return complete_locked(conn, slot_ids, modified_at, now_ms, clocks); });
}

}  // namespace tidemarrow::db
