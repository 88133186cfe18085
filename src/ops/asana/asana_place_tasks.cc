/*
 * Turns a person's fetched tasks into slots, starting from the row state the linked sync left
 * behind. Each task is placed into a working copy of the row, which is then scheduled and saved as
 * a whole. Stamps, the merging of completed pieces and the re-planning follow, because they work
 * on the saved rows.
 */
#include "ops/asana/asana_place_tasks.hh"

#include <utility>
#include <vector>

#include "base/uuid.hh"
#include "ops/slots/task_completion_db.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/save_slots.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/deadlines/deadline_placement.hh"
#include "timeline/math/pass/scheduling_pass_entry.hh"

namespace tidemarrow::db {
namespace {

Slot new_task_slot(const ImportedTask& task, PersonRowRef where, SlotStatus status, ZonedMs now_ms) {
  Slot s;
  s.id = new_uuid();
  s.assignee_id = std::string(where.person_id);
  s.row_id = std::string(where.row_id);
  s.status = status;
  s.title = task.title;
  s.description = task.description;
  s.asana_gid = task.gid;
  s.deadline_at = imported_deadline(task);
  s.asana_path = task.path;
  s.asana_due = task.due;
  s.estimate = true;
  return place_slot(s, now_ms, kImportedTaskLength);
}

}  // namespace

Status place_imported_tasks(Connection& conn, const ImportedPerson& person, PersonRowRef where, RowImportState state,
                            ZonedMs now_ms, std::unordered_set<std::string>& created_task_ids,
                            const UtcClock& clock) {
  std::vector<Slot> working = std::move(state.slots);
  // (new task id, its Asana stamp) for the pieces the save is about to make.
  std::vector<std::pair<std::string, const std::string*>> created;
  // The insert both tests and records the gid, so it also passes over tasks the row already holds
  // or keeps done.
  for (const ImportedTask& task : person.tasks) {
    // A gid is placed at most once, should the fetch list it twice.
    if (!state.kept_gids.insert(task.gid).second) continue;
    const SlotStatus status = state.return_gids.contains(task.gid) ? SlotStatus::Return : SlotStatus::Pending;
    Slot slot = new_task_slot(task, where, status, now_ms);
    // The result feeds the next round, so later tasks are placed around earlier ones.
    working = place_task_by_deadline(conn.calendar(), std::move(working), slot, now_ms).slots;
    // The id is copied here before the next line moves it out of the slot.
    created_task_ids.insert(slot.id);
    created.emplace_back(std::move(slot.id), &task.modified_at);
    state.replan_row = true;
  }

  TRY(save_slots(conn, where.row_id, schedule_in_order(conn.calendar(), conn.open_holes(), working), clock));
  // This must follow the save, since the rows do not exist earlier; `part_of` reaches the further
  // pieces of a split task.
  for (const auto& [task_id, stamp] : created) {
    TRY(conn.execute("UPDATE slots SET asana_modified_at = ?1 WHERE id = ?2 OR part_of = ?2", *stamp, task_id));
  }
  // A completion that returned no done pieces leaves an empty group, with nothing to merge.
  std::erase_if(state.piece_groups, [](const PieceGroup& g) { return g.piece_ids.empty(); });
  if (!state.piece_groups.empty()) TRY(merge_task_pieces(conn, where.row_id, state.piece_groups, now_ms, clock));
  if (state.replan_row) TRY(reflow_row_from_today(conn, where.row_id, now_ms, clock));
  if (person.profile_refreshed) {
    TRY(write_meta_integer(conn, meta_key::asana_profile(person.gid), now_ms.ms()));
  }
  return {};
}

}  // namespace tidemarrow::db
