#include "ops/slots/start_slot_from.hh"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ops/offline/day_started_relayout.hh"
#include "ops/slots/update_slot.hh"
#include "store/meta.hh"
#include "store/row_owner.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/offline/offline_conventions.hh"
#include "timeline/math/orderings/orderings_slots.hh"

namespace tidemarrow::db {
namespace {

// Started work of another task stops at the moment: running work is cut
// there, work that lies after it sorts behind whatever starts with it.
std::vector<Slot> stop_other_work(const std::vector<Slot>& row, const Slot& slot, ZonedMs moment) {
  IdSet used;
  for (const Slot& s : row) used.insert(s.id);
  const std::string task = slot.task_id();

  std::vector<Slot> out;
  out.reserve(row.size() + 1);
  for (const Slot& s : row) {
    if (s.status != SlotStatus::Started || s.task_id() == task) {
      out.push_back(s);
      continue;
    }
    Slot stopped = s;
    stopped.status = SlotStatus::Pending;
    const ZonedMs start = s.start_at;
    const ZonedMs end = saturating_add(start, s.duration_ms);
    if (start < moment && moment < end) {
      Slot later = stopped;
      stopped.end_at = moment;
      stopped.duration_ms = moment - start;
      later.id = make_id_unique(s.task_id() + "~" + std::to_string(moment.ms()), used);
      later.start_at = moment;
      later.end_at = end;
      later.duration_ms = end - moment;
      later.sort_order = kFarSortOrder;
      later.part_of = s.task_id();
      out.push_back(std::move(stopped));
      out.push_back(std::move(later));
      continue;
    }
    if (moment <= start) stopped.sort_order = kFarSortOrder;
    out.push_back(std::move(stopped));
  }
  return out;
}

// Whether other work of the row (not Offline time) began earlier on the
// working day that holds the moment.
bool day_already_under_way(const std::vector<Slot>& sorted_row, const std::string& task, ZonedMs day_start,
                           ZonedMs moment) {
  for (const Slot& s : sorted_row) {
    if (s.task_id() == task || s.is_offline()) continue;
    if (s.start_at >= day_start && s.start_at < moment) return true;
  }
  return false;
}

Status stop_and_mark(Connection& conn, std::string_view slot_id, ZonedMs moment, const Clocks& clocks) {
  auto found = slot_by_id(conn, slot_id);
  if (!found.ok()) return slot_refusal(kSlotNoLongerExists);
  const Slot slot = std::move(found).value();
  if (slot.status != SlotStatus::Pending && slot.status != SlotStatus::Return) {
    return slot_refusal(kOnlyPendingOrReturnStarts);
  }
  TRY_ASSIGN(const std::vector<Slot> row, slots_of_row(conn, slot.row_id));
  std::vector<Slot> next = stop_other_work(row, slot, moment);
  sort_slots_by_start_then_order(next);

  // The flag is keyed by the start of the person's working day, the key the
  // day-started re-layout of update_slot looks for.
  TRY_ASSIGN(const std::optional<std::string> owner, owner_of_row(conn, slot.row_id));
  const std::string person = owner.value_or(slot.assignee_id);
  const ZonedMs day_start = day_window_ms(conn.calendar(), person, moment).start;

  return write_as_one(conn, [&]() -> Status {
    TRY(save_slots(conn, slot.row_id, next, clocks.utc));
    if (day_already_under_way(next, slot.task_id(), day_start, moment)) {
      TRY(set_meta_flag(conn, day_started_key(conn.calendar(), slot.row_id, person, moment)));
    }
    return {};
  });
}

}  // namespace

Result<TimelineSnapshot> db_start_slot_from(DbState& state, std::string_view slot_id, ZonedMs at_ms,
                                            const SlotActor& actor, ZonedMs now_ms,
                                            const OfflineRelay& relay, const Clocks& clocks) {
  const ZonedMs moment = quarter_hour_floor(at_ms);
  UpdateSlotPatch start;
  start.status = SlotStatus::Started;
  start.started_at_ms = moment;
  // Stopping the other work and starting this one are one unit under one
  // lock: a refused start leaves the other work running as it was.
  return run_write(state, actor.viewer(), clocks, [&](Connection& conn) -> Status {
    TRY(stop_and_mark(conn, slot_id, moment, clocks));
    return update_slot_on(conn, slot_id, start, AdminClaim::NotHeld, actor, now_ms, relay, clocks);
  });
}

}  // namespace tidemarrow::db
