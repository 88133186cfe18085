#include "ops/slots/create_slot.hh"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/uuid.hh"
#include "ops/slots/target_row.hh"
#include "ops/slots/written_row.hh"
#include "store/row_store.hh"
#include "store/save_slots.hh"
#include "timeline/math/calendar/fitting.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/pass/scheduling_pass.hh"

namespace tidemarrow::db {
namespace {

Duration new_slot_length(const CreateSlotPartial& partial) {
  if (!partial.duration_ms) return kNewSlotDefault;
  return std::max(*partial.duration_ms, kOneQuantum);
}

// Every slot of the row takes its time, Offline, done and missed slots
// included.
std::vector<Span> occupied_spans(const std::vector<Slot>& row) {
  std::vector<Span> spans;
  spans.reserve(row.size());
  for (const Slot& s : row) spans.push_back(Span{s.start_at, s.end_at});
  return spans;
}

// The row a create stored, and its slots as now stored when known.
struct CreatedRow {
  std::string row_id;
  std::optional<std::vector<Slot>> stored;
  std::optional<HeldStill> held;
};

Status create_locked(Connection& conn, const NewSlotRequest& request, ZonedMs now_ms, const Clocks& clocks,
                     CreatedRow& created) {
  const std::string id = new_uuid();
  std::optional<std::string_view> asked_row;
  if (request.row_id) asked_row = std::string_view(*request.row_id);
  TRY_ASSIGN(const std::string row_id, pick_target_row(conn, request.assignee_id, asked_row));
  TRY_ASSIGN(const std::int64_t highest,
             conn.query_one("SELECT COALESCE(MAX(sort_order), -1) FROM slots WHERE row_id = ?1",
                            [](const Statement& row) { return row.integer(0); }, row_id));
  const Duration length = new_slot_length(request.partial);
  // The row is read once, before the new slot exists, for its free time,
  // the pass and the save; the save then inserts the new slot (and any
  // piece the pass cut from it) and writes only the places that change.
  TRY_ASSIGN(RowRead read, read_row(conn, row_id));

  ZonedMs start;
  if (request.start_ms) {
    start = *request.start_ms;
  } else {
    const UsHolidays us_holidays = request.skip_holidays ? UsHolidays::Skip : UsHolidays::Work;
    start = first_free_start(conn.calendar(), request.assignee_id, occupied_spans(read.slots),
                             request.now_ms.value_or(now_ms), length, us_holidays);
  }

  Slot slot;
  slot.id = id;
  slot.assignee_id = request.assignee_id;
  slot.row_id = row_id;
  slot.sort_order = highest + 1;
  slot.status = request.partial.status.value_or(SlotStatus::Pending);
  slot.title = request.partial.title.value_or(std::string(kNewSlotTitle));
  slot.description = request.partial.description.value_or(std::string());
  TRY(check_slot_end(start, length));
  slot = place_slot(slot, start, length);

  // The new slot sorts last in the row's stored order (its order is above
  // every other), where a read of the row after inserting it would find it.
  read.slots.push_back(std::move(slot));
  sort_slots_by_start_then_order(read.slots);
  LaidRow laid = schedule_rows_pinned(conn.calendar(), conn.open_holes(), std::move(read.slots), {id});
  TRY_ASSIGN(created.stored, save_row_as_read(conn, row_id, laid.slots, read.as_stored, id, clocks.utc));
  created.held = held_still(conn, std::move(laid));
  created.row_id = row_id;
  return {};
}

}  // namespace

Result<TimelineSnapshot> db_create_slot(DbState& state, const NewSlotRequest& request, const SlotActor& actor,
                                        ZonedMs now_ms, const Clocks& clocks) {
  CreatedRow created;
  return run_write(
      state, [&](Connection& conn) { return create_locked(conn, request, now_ms, clocks, created); },
      [&](Connection& conn) {
        hand_written_row(conn, created.row_id, std::move(created.stored), std::move(created.held));
        return answer_snapshot(conn, actor, clocks);
      });
}

}  // namespace tidemarrow::db
