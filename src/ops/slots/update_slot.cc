#include "ops/slots/update_slot.hh"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ops/settings/team_settings.hh"
#include "ops/slots/reorder_slots.hh"
#include "ops/slots/update_slot_steps.hh"
#include "ops/slots/written_row.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "store/sql/db_error.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/slots/resize.hh"
#include "timeline/math/slots/tail_move.hh"
#include "timeline/types/time_json.hh"

namespace tidemarrow::db {
namespace {

constexpr std::string_view kGuardAction = "moved or resized";

bool is_time_change(const UpdateSlotPatch& p) {
  return p.tail_start_at || p.reorder_to_index || p.duration_ms || p.edge;
}

bool asks_estimate_clear(const UpdateSlotPatch& p) {
  return p.estimated.value_or(false) || p.tail_start_at || p.duration_ms || p.reorder_to_index;
}

Status store_row(Connection& conn, const std::string& row_id, const std::vector<Slot>& row, const Clocks& clocks) {
  return write_as_one(conn, [&] { return save_slots(conn, row_id, row, clocks.utc); });
}

// --- Offline slots -----------------------------------------------------------------

enum class Road { Stored, FieldUpdate };

Result<Road> run_offline_edit(const SlotEdit& e, OfflineEdit edit, PlanningEdge rule, std::int64_t edge_minutes) {
  if (!e.relay.offline_edit) return slot_refusal(kOfflineIsSystemSlot);
  OfflineEditRequest request{e.row, e.slot, std::move(edit), e.now_ms, rule, edge_minutes, e.conn.shared_calendar(),
                             &e.conn.open_holes()};
  TRY_ASSIGN(const std::vector<Slot> relaid, e.relay.offline_edit(request));
  TRY(store_row(e.conn, e.slot.row_id, relaid, e.clocks));
  return Road::Stored;
}

// The Offline steps, in their order: a middle Delta move, the refused
// reorder, an edge move, the refused status or lock, a part resize; anything
// else (text fields, `locked` false, `status` blocked) goes on to the field
// update.
Result<Road> offline_steps(const SlotEdit& e) {
  const UpdateSlotPatch& p = e.patch;
  const bool lifted = e.admin == AdminClaim::Held;
  const PlanningEdge rule = lifted ? PlanningEdge::Lifted : PlanningEdge::Applies;
  const std::int64_t edge_minutes = lifted ? kDefaultPlanningEdgeMinutes : read_planning_edge(e.conn);

  if (p.tail_start_at) {
    if (*p.tail_start_at == kUnreadableTime) return slot_refusal(kInvalidSlotTime);
    return run_offline_edit(e, MiddleDeltaMove{*p.tail_start_at}, rule, edge_minutes);
  }
  if (p.reorder_to_index) return slot_refusal(kOfflineStaysInPlace);
  if (p.edge && p.edge_ms) {
    const OfflineEdge edge = *p.edge == "right" ? OfflineEdge::Right : OfflineEdge::Left;
    return run_offline_edit(e, OfflineEdgeMove{edge, *p.edge_ms}, rule, edge_minutes);
  }
  if ((p.status && *p.status != SlotStatus::Blocked) || p.locked.value_or(false)) {
    return slot_refusal(kOfflineIsSystemSlot);
  }
  if (p.duration_ms) return run_offline_edit(e, OfflinePartResize{*p.duration_ms}, rule, edge_minutes);
  return Road::FieldUpdate;
}

// --- time changes of ordinary slots -------------------------------------------------

// The slot moved to `reorderToIndex` (held inside the row), carrying the
// patch's status and length; the row numbered 0..n-1 and packed from the
// slot's own stored start.
Status reorder_in_row(const SlotEdit& e, std::int64_t to_index) {
  std::vector<Slot> row = e.row;
  const auto at = std::find_if(row.begin(), row.end(), [&](const Slot& s) { return s.id == e.slot.id; });
  Slot moving = *at;
  if (e.patch.status) moving.status = *e.patch.status;
  if (e.patch.duration_ms) moving.duration_ms = *e.patch.duration_ms;
  row.erase(at);
  const auto last = static_cast<std::int64_t>(row.size());
  row.insert(row.begin() + std::clamp<std::int64_t>(to_index, 0, last), std::move(moving));
  for (std::size_t i = 0; i < row.size(); ++i) row[i].sort_order = static_cast<std::int64_t>(i);
  return write_as_one(e.conn, [&] {
    return relay_row_from_anchor(e.conn, e.slot.row_id, row, e.slot.start_at, e.clocks.utc);
  });
}

// The first time road that applies; FieldUpdate when only `edge` was given.
Result<Road> time_change_roads(const SlotEdit& e) {
  const UpdateSlotPatch& p = e.patch;
  if (p.tail_start_at) {
    // A start whose text did not read moves the slot to its own start.
    const std::optional<ZonedMs> start =
        *p.tail_start_at == kUnreadableTime ? std::nullopt : std::optional<ZonedMs>(*p.tail_start_at);
    TRY(store_row(e.conn, e.slot.row_id,
                  move_tail_to(e.conn.calendar(), e.conn.open_holes(), e.row, e.slot.id, start, snap_length_of(p)),
                  e.clocks));
    return Road::Stored;
  }
  if (p.reorder_to_index) {
    TRY(reorder_in_row(e, *p.reorder_to_index));
    return Road::Stored;
  }
  if (p.duration_ms) {
    TRY(store_row(e.conn, e.slot.row_id,
                  resize_slot(e.conn.calendar(), e.conn.open_holes(), e.row, e.slot.id, *p.duration_ms, snap_length_of(p)), e.clocks));
    return Road::Stored;
  }
  return Road::FieldUpdate;
}

// --- the command ---------------------------------------------------------------------

Result<Slot> read_slot(Connection& conn, std::string_view slot_id) {
  auto found = slot_by_id(conn, slot_id);
  if (!found.ok() && found.error_text() == kQueryReturnedNoRows) return slot_refusal(kSlotNotFound);
  return found;
}

// The estimate flag as clear_estimate leaves it, in the working copies, so
// that a piece the engine cuts off does not bring it back.
void forget_estimate(const Slot& edited, std::vector<Slot>& row) {
  for (Slot& s : row) {
    if (shares_estimate_with(edited, s)) s.estimate = false;
  }
}

// The edit's roads after the checks that need no write: the Offline steps,
// the record and guard refusals, the time roads, the field update.
Status edit_slot(const SlotEdit& e, bool time_change) {
  const Slot& slot = e.slot;
  if (slot.is_offline()) {
    TRY_ASSIGN(const Road road, offline_steps(e));
    if (road == Road::Stored) return {};
  }
  if (slot.status == SlotStatus::Missed && (e.patch.status || e.patch.locked)) {
    return slot_refusal("A missed piece is a record: it can't change");
  }
  if (time_change && (slot.locked || slot.status == SlotStatus::Missed)) {
    return make_error(slot_guard_message(slot.locked, slot.status, kGuardAction));
  }
  if (time_change && !slot.is_offline()) {
    TRY_ASSIGN(const Road road, time_change_roads(e));
    if (road == Road::Stored) return {};
  }
  return apply_field_update(e);
}

// Whether the patch sets only the slot's text fields: the field update then
// writes nothing but the slot's own plain fields, from the row as read.
bool sets_only_text(const UpdateSlotPatch& p) {
  UpdateSlotPatch texts;
  texts.title = p.title;
  texts.description = p.description;
  return p == texts && (p.title || p.description);
}

// update_slot_on, answering in `written` (when given) the slot's row as
// the edit stored it when that is known without reading it again: a change
// of text alone rewrites the slot's plain fields with the values read,
// its text replaced, and touches no other slot.
Status update_slot_in(Connection& conn, std::string_view slot_id, const UpdateSlotPatch& patch, AdminClaim admin,
                      const SlotActor& actor, ZonedMs command_now, const OfflineRelay& relay, const Clocks& clocks,
                      std::optional<std::vector<Slot>>* written) {
  TRY_ASSIGN(const Slot stored, read_slot(conn, slot_id));
  TRY_ASSIGN(std::vector<Slot> row, slots_of_row(conn, stored.row_id));
  const auto in_row = std::find_if(row.begin(), row.end(), [&](const Slot& s) { return s.id == stored.id; });
  if (in_row == row.end()) return slot_refusal("Slot not found in row");
  const ZonedMs now = patch.now_ms.value_or(command_now);

  if (patch.status == SlotStatus::Done && stored.status != SlotStatus::Done && stored.is_linked()) {
    return slot_refusal("Asana tasks are completed in Asana");
  }
  // The estimate goes at once and stays gone whatever follows: the user
  // touched the task's time, so its length is no longer an estimate.
  if (stored.estimate && asks_estimate_clear(patch)) {
    TRY(clear_estimate(conn, stored));
    forget_estimate(stored, row);
  }
  const Slot slot = *in_row;
  const bool time_change = is_time_change(patch);
  if (time_change && is_closed_past(slot, now)) return slot_refusal(kCantChangePast);

  // Every other write is one unit: an edit refused half-way (a re-plan
  // after the start of work that would overlap, say) leaves the slot and
  // its row exactly as they were.
  const SlotEdit edit{conn, slot, row, patch, admin, now, actor, relay, clocks};
  TRY(write_all_or_nothing(conn, [&] { return edit_slot(edit, time_change); }));
  if (written != nullptr && sets_only_text(patch) && !slot.row_id.empty()) {
    for (Slot& s : row) {
      if (s.id != slot.id) continue;
      if (patch.title) s.title = *patch.title;
      if (patch.description) s.description = *patch.description;
    }
    *written = std::move(row);
  }
  return {};
}

}  // namespace

Status update_slot_on(Connection& conn, std::string_view slot_id, const UpdateSlotPatch& patch, AdminClaim admin,
                      const SlotActor& actor, ZonedMs command_now, const OfflineRelay& relay,
                      const Clocks& clocks) {
  return update_slot_in(conn, slot_id, patch, admin, actor, command_now, relay, clocks, nullptr);
}

Duration snap_length_of(const UpdateSlotPatch& patch) {
  const Duration snap = std::clamp(patch.snap_ms.value_or(kOneDay), kOneQuantum, kOneDay);
  return snap / kOneQuantum * kOneQuantum;
}

Result<TimelineSnapshot> db_update_slot(DbState& state, std::string_view slot_id, const UpdateSlotPatch& patch,
                                        AdminClaim admin, const SlotActor& actor, ZonedMs now_ms,
                                        const OfflineRelay& relay, const Clocks& clocks) {
  // Not one unit: the cleared estimate stays when a later step refuses.
  return run_locked(state, [&](Connection& conn) -> Result<TimelineSnapshot> {
    std::optional<std::vector<Slot>> written;
    TRY(update_slot_in(conn, slot_id, patch, admin, actor, now_ms, relay, clocks, &written));
    // Every slot of the row read carries its id, the edited slot among them.
    if (written && !written->empty()) {
      const std::string row_id = written->front().row_id;
      hand_written_row(conn, row_id, std::move(written));
    }
    return answer_snapshot(conn, actor, clocks);
  });
}

}  // namespace tidemarrow::db
