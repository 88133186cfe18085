/*
 * Shared rules of the slot commands: whom an answer is narrowed for, when the past closes a slot,
 * and which slots form one task. Nothing is kept between calls; the caller supplies the clock
 * reading and the cursor.
 */
#include "ops/slot_command_frame.hh"

#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/orderings/orderings_keys.hh"

namespace tidemarrow::db {

// A missing id and an empty one both give nothing here, while `viewer()` keeps them apart. The
// view points into this actor, which must outlive it.
std::optional<std::string_view> SlotActor::person_id() const {
  if (!viewer_id || viewer_id->empty()) return std::nullopt;
  return std::string_view(*viewer_id);
}

SnapshotViewer SlotActor::viewer() const {
  if (!viewer_id) return kWholeSnapshot;
  return std::string_view(*viewer_id);
}

Result<TimelineSnapshot> answer_snapshot(Connection& conn, const SlotActor& actor, const Clocks& clocks) {
  return snapshot_after_write(conn, actor.viewer(), clocks);
}

bool is_closed_past(const Slot& slot, ZonedMs now_ms) {
  if (slot.start_at >= day_start_of(now_ms)) return false;
  // A two-hour slot from 23:00 yesterday stays open until 01:00 today and is closed at exactly
  // 01:00.
  return now_ms >= saturating_add(slot.start_at, slot.duration_ms);
}

bool drops_before_today(ZonedMs start_ms, ZonedMs now_ms) { return start_ms < day_start_of(now_ms); }

std::string slot_guard_message(bool locked, SlotStatus status, std::string_view action) {
  if (locked) return "This slot is locked";
  if (status == SlotStatus::Missed) return "A missed piece can't be " + std::string(action);
  return "A past done slot can't be " + std::string(action);
}

Status clear_estimate(Connection& conn, const Slot& slot) {
  if (slot.is_linked()) {
    return conn.execute("UPDATE slots SET estimate = 0 WHERE asana_gid = ?1 AND assignee_id = ?2", slot.asana_gid,
                        slot.assignee_id);
  }
  return conn.execute("UPDATE slots SET estimate = 0 WHERE id = ?1 OR part_of = ?1", slot.task_id());
}

// Mirrors the WHERE clauses of `clear_estimate`; change both together.
bool shares_estimate_with(const Slot& edited, const Slot& other) {
  if (edited.is_linked()) return other.asana_gid == edited.asana_gid && other.assignee_id == edited.assignee_id;
  return other.id == edited.task_id() || other.part_of == edited.task_id();
}

const Slot* find_other_piece(const std::vector<Slot>& slots, std::size_t& cursor, const Slot& slot) {
  while (cursor < slots.size()) {
    // The cursor advances before the test, so the next call resumes behind a returned piece.
    const Slot& candidate = slots[cursor++];
    if (candidate.id != slot.id && candidate.task_id() == slot.task_id()) return &candidate;
  }
  return nullptr;
}

}  // namespace tidemarrow::db
