// Giving a done Asana task back to its person: a new one-hour return task in
// the done slot's row, laid from now on, whose last day becomes the due date
// Asana is told; and its removal when Asana refuses. The done slot itself
// stays done.

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/uuid.hh"
#include "ops/asana/asana_import_db.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/meta.hh"
#include "store/row_mapping.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "store/sql/transaction.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/deadlines/deadline_placement.hh"
#include "timeline/math/orderings/orderings_keys.hh"

namespace tidemarrow::db {
namespace {

constexpr std::string_view kOnlyDoneAsanaSlot = "Only a done Asana slot can be given back";
constexpr std::string_view kAlreadyOpenAgain = "This task is already open again";
constexpr Duration kReturnTaskLength = kOneHour;

bool is_open(SlotStatus s) { return s == SlotStatus::Pending || s == SlotStatus::Return || s == SlotStatus::Started; }

// "%Y-%m-%d" of a zoned day; empty outside the four-digit years.
std::string date_text(ZonedMs day_ms) {
  const CivilDate d = civil_date_of(day_ms);
  if (d.year < 0 || d.year > 9999) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(d.year), d.month, d.day);
  return buf;
}

Slot return_task_of(const Slot& done, ZonedMs now_ms) {
  Slot t;
  t.id = new_uuid();
  t.assignee_id = done.assignee_id;
  t.row_id = done.row_id;
  t.title = done.title;
  t.description = done.description;
  t.asana_gid = done.asana_gid;
  t.asana_path = done.asana_path;
  t.deadline_at = done.deadline_at;
  t.asana_due = done.asana_due;
  t.status = SlotStatus::Return;
  return place_slot(t, now_ms, kReturnTaskLength);
}

// The end of the placed return task's last piece; an hour from now when no
// piece came back.
ZonedMs return_task_end(const std::vector<Slot>& row, const std::string& task_id, ZonedMs now_ms) {
  std::optional<ZonedMs> end;
  for (const Slot& s : row) {
    if (s.id != task_id && s.part_of != task_id) continue;
    const ZonedMs piece_end = saturating_add(s.start_at, s.duration_ms);
    if (!end || piece_end > *end) end = piece_end;
  }
  return end.value_or(now_ms + kReturnTaskLength);
}

Result<ReturnedTask> give_back_locked(Connection& conn, const std::string& slot_id, ZonedMs now_ms,
                                      const SlotActor& actor, const Clocks& clocks) {
  auto found = slot_by_id(conn, slot_id);
  if (!found.ok()) return slot_refusal(kSlotNoLongerExists);
  const Slot done = std::move(found).value();
  if (done.status != SlotStatus::Done || done.asana_gid.empty() || done.row_id.empty()) {
    return slot_refusal(kOnlyDoneAsanaSlot);
  }
  TRY_ASSIGN(std::vector<Slot> row, slots_of_row(conn, done.row_id));
  for (const Slot& s : row) {
    if (s.asana_gid == done.asana_gid && is_open(s.status)) return slot_refusal(kAlreadyOpenAgain);
  }

  const Slot task = return_task_of(done, now_ms);
  const std::vector<Slot> placed = place_task_by_deadline(conn.calendar(), std::move(row), task, now_ms).slots;
  // The day that holds the task's last millisecond: an end at midnight is
  // the day before.
  const ZonedMs due_day = day_start_of(return_task_end(placed, task.id, now_ms) - Duration(1));
  std::string due_date = date_text(due_day);
  const std::string deadline = stored_time_text(due_day + kOneDay);
  const std::string due_prev = done.asana_due != due_date ? done.asana_due : std::string();

  TRY(write_in_transaction(conn, [&]() -> Status {
    TRY(save_slots(conn, done.row_id, placed, clocks.utc));
    return conn.execute(
        "UPDATE slots SET deadline_at = ?1, asana_due = ?2, due_prev = ?3, done_at = 0, asana_waiting = 0 "
        "WHERE id = ?4 OR part_of = ?4",
        deadline, due_date, due_prev, task.id);
  }));
  TRY(touch_updated_at(conn, clocks.utc));
  // As records, kept timeline or not: the command looks up the new piece
  // and its person in it.
  std::optional<std::string_view> viewer;
  if (actor.viewer_id) viewer = std::string_view(*actor.viewer_id);
  TRY_ASSIGN(TimelineSnapshot timeline, load_snapshot_for_viewer(conn, viewer, clocks));
  return ReturnedTask{std::move(timeline), task.id, std::move(due_date)};
}

}  // namespace

Result<ReturnedTask> db_asana_return_done(DbState& state, const std::string& slot_id, ZonedMs now_ms,
                                          const SlotActor& actor, const Clocks& clocks) {
  return run_locked(state, [&](Connection& conn) { return give_back_locked(conn, slot_id, now_ms, actor, clocks); });
}

Result<TimelineSnapshot> drop_return_pieces(DbState& state, const std::string& return_task_id, const SlotActor& actor,
                                            const Clocks& clocks) {
  // Only the pieces still waiting to be taken up go, with their comments:
  // a piece begun meanwhile stays, and so does what was written on it.
  return run_write(state, actor.viewer(), clocks, [&](Connection& conn) -> Status {
    TRY(conn.execute("DELETE FROM comments WHERE slot_id IN "
                     "(SELECT id FROM slots WHERE (id = ?1 OR part_of = ?1) AND status = 'return')",
                     return_task_id));
    TRY(conn.execute("DELETE FROM slots WHERE (id = ?1 OR part_of = ?1) AND status = 'return'", return_task_id));
    return touch_updated_at(conn, clocks.utc);
  });
}

}  // namespace tidemarrow::db
