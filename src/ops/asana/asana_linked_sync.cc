#include "ops/asana/asana_linked_sync.hh"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "ops/asana/asana_deleted_tasks_db.hh"
#include "ops/feed/feed_store.hh"
#include "ops/slots/task_completion_db.hh"
#include "store/row_readers.hh"
#include "store/slot_queries.hh"
#include "timeline/math/slots/task_completion.hh"

namespace tidemarrow::db {
namespace {

bool is_open(SlotStatus s) { return s == SlotStatus::Pending || s == SlotStatus::Return || s == SlotStatus::Started; }

// The person's fetched records by gid, built once, so that each slot of the
// row costs one lookup whatever the number of tasks.
struct PersonLookups {
  std::unordered_map<std::string_view, const ImportedTask*> tasks;
  std::unordered_map<std::string_view, const ClosedTask*> closed;
  std::unordered_set<std::string_view> open;
  std::unordered_map<std::string_view, const DoneTaskCheck*> checks;

  explicit PersonLookups(const ImportedPerson& p) {
    // The first record of a gid wins, should the fetch repeat one.
    for (const ImportedTask& t : p.tasks) tasks.emplace(t.gid, &t);
    for (const ClosedTask& c : p.closed_tasks) closed.emplace(c.gid, &c);
    for (const std::string& g : p.open_gids) open.insert(g);
    for (const DoneTaskCheck& c : p.done_task_checks) checks.emplace(c.gid, &c);
  }
};

template <class Map>
auto find_in(const Map& map, std::string_view gid) -> typename Map::mapped_type {
  const auto it = map.find(gid);
  return it == map.end() ? nullptr : it->second;
}

// Completes the row's open pieces of tasks the fetch judged closed.
Status complete_closed_tasks(Connection& conn, const PersonLookups& look, std::string_view row_id, ZonedMs now_ms,
                             RowImportState& state) {
  TRY_ASSIGN(std::vector<Slot> row, slots_of_row(conn, row_id));
  std::vector<Slot> candidates;
  for (Slot& s : row) {
    if (is_open(s.status) && s.is_linked() && look.closed.contains(s.asana_gid)) candidates.push_back(std::move(s));
  }
  for (std::vector<Slot>& bucket : group_task_pieces(std::move(candidates))) {
    PieceGroup group;
    group.in_progress =
        std::any_of(bucket.begin(), bucket.end(), [](const Slot& s) { return s.status == SlotStatus::Started; });
    TRY_ASSIGN(const std::vector<Slot> done, complete_task_at(conn, std::move(bucket), now_ms));
    for (const Slot& piece : done) {
      group.piece_ids.push_back(piece.id);
      const ClosedTask* closed = find_in(look.closed, piece.asana_gid);
      TRY(
          conn.execute("UPDATE slots SET asana_waiting = ?1,\n"
                       "     asana_modified_at = CASE WHEN ?2 = '' THEN asana_modified_at ELSE ?2 END\n"
                       "     WHERE id = ?3",
                       closed->waiting ? 1 : 0, closed->stamp, piece.id));
      state.replan_row = true;
    }
    state.piece_groups.push_back(std::move(group));
  }
  return {};
}

// A slot keeps its waiting mark only while its task is still open.
Status clear_stale_waiting_marks(Connection& conn, const PersonLookups& look, std::string_view row_id) {
  TRY_ASSIGN(const std::vector<SlotText> waiting, waiting_slots_of_row(conn, row_id));
  for (const SlotText& w : waiting) {
    if (look.open.contains(w.text)) continue;
    TRY(conn.execute("UPDATE slots SET asana_waiting = 0 WHERE id = ?1", w.slot_id));
  }
  return {};
}

// A done slot of a task that is open again comes back as a new return
// piece only when Asana shows it was handed back; otherwise it stays done.
// A change judged not handed back has its stamp kept so it is not weighed
// again; one too recent to judge keeps the old stamp and is weighed anew.
Status sort_done_slot(Connection& conn, const PersonLookups& look, const Slot& slot,
                      const std::unordered_set<std::string>& active_gids, RowImportState& state) {
  const DoneTaskCheck* check = find_in(look.checks, slot.asana_gid);
  const bool handed_back = check != nullptr && check->verdict == kHandedBackVerdict;
  if (!active_gids.contains(slot.asana_gid) && handed_back) {
    state.return_gids.insert(slot.asana_gid);
  } else {
    state.kept_gids.insert(slot.asana_gid);
  }
  if (check != nullptr && check->verdict == kNotHandedBackVerdict) {
    TRY(conn.execute("UPDATE slots SET asana_modified_at = ?1 WHERE id = ?2", check->stamp, slot.id));
  }
  return {};
}

Status refresh_linked_slot(Connection& conn, const ImportedTask& task, Slot& slot) {
  slot.title = task.title;
  slot.description = task.description;
  slot.asana_path = task.path;
  slot.deadline_at = imported_deadline(task);
  if (!slot.asana_due.empty() && slot.asana_due != task.due) slot.due_prev = slot.asana_due;
  slot.asana_due = task.due;
  return conn.execute(
      "UPDATE slots SET title = ?1, description = ?2, asana_path = ?3, deadline_at = ?4, asana_modified_at = ?5, "
      "asana_due = ?6, due_prev = ?7 WHERE id = ?8",
      slot.title, slot.description, slot.asana_path, stored_deadline_text(slot.deadline_at), task.modified_at,
      slot.asana_due, slot.due_prev, slot.id);
}

}  // namespace

Result<RowImportState> sync_linked_slots(Connection& conn, const ImportedPerson& person, std::string_view row_id,
                                         ZonedMs now_ms) {
  const PersonLookups look(person);
  RowImportState state;

  for (const std::string& gid : person.gone_gids) TRY(delete_asana_task_slots(conn, gid));
  TRY(complete_closed_tasks(conn, look, row_id, now_ms, state));
  TRY(clear_stale_waiting_marks(conn, look, row_id));

  TRY_ASSIGN(std::vector<Slot> row, slots_of_row(conn, row_id));
  std::unordered_set<std::string> active_gids;
  for (const Slot& s : row) {
    if (is_open(s.status) && s.is_linked()) active_gids.insert(s.asana_gid);
  }
  state.slots.reserve(row.size());
  for (Slot& slot : row) {
    const ImportedTask* task = slot.is_linked() ? find_in(look.tasks, slot.asana_gid) : nullptr;
    if (task != nullptr) {
      if (slot.status == SlotStatus::Done) {
        TRY(sort_done_slot(conn, look, slot, active_gids, state));
      } else {
        state.kept_gids.insert(slot.asana_gid);
        TRY(refresh_linked_slot(conn, *task, slot));
      }
    }
    state.slots.push_back(std::move(slot));
  }
  return state;
}

}  // namespace tidemarrow::db
