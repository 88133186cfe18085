// The field update of update_slot: the plain fields of the slot, its
// deadline, a completion (the other open pieces of the task are marked done
// or removed and the done pieces merged), the spreading of a status or a
// lock to the task's other pieces, and the start of work.

#include <optional>
#include <string>
#include <vector>

#include "ops/slots/task_completion_db.hh"
#include "ops/slots/update_slot_steps.hh"
#include "store/meta.hh"
#include "store/people_text.hh"
#include "store/slot_queries.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/math/orderings/orderings_row_filters.hh"
#include "timeline/types/time_json.hh"

namespace tidemarrow::db {
namespace {

// The start and end stay as stored: a field update moves nothing.
constexpr std::string_view kWritePlainFields =
    "UPDATE slots SET sort_order = ?1, status = ?2, title = ?3, description = ?4, duration_ms = ?5, locked = ?6 "
    "WHERE id = ?7";

Slot with_patch_fields(const Slot& slot, const UpdateSlotPatch& p) {
  Slot copy = slot;
  if (p.status) copy.status = *p.status;
  if (p.title) copy.title = *p.title;
  if (p.description) copy.description = *p.description;
  if (p.sort_order) copy.sort_order = *p.sort_order;
  if (p.locked) copy.locked = *p.locked;
  return copy;
}

// The deadline as stored: "" for none (blank text), else slot time text;
// "Invalid due date" for text that did not read.
Result<std::string> deadline_to_store(const Deadline& given) {
  if (given && given.at() == kUnreadableTime) return make_error("Invalid due date");
  return stored_deadline_text(given);
}

Status write_plain_fields(Connection& conn, const Slot& s) {
  return conn.execute(kWritePlainFields, s.sort_order, status_name(s.status), s.title, s.description,
                      s.duration_ms.ms(), s.locked ? 1 : 0, s.id);
}

// Completion at `done_at`: the other open pieces that began before it are
// done as well; those still ahead hand their comments to the slot and go.
// Then the done pieces are laid to end at the completion.
Status complete_other_pieces(const SlotEdit& e, const std::vector<Slot>& others, ZonedMs done_at) {
  PieceGroup group;
  group.piece_ids.push_back(e.slot.id);
  group.in_progress = e.slot.status == SlotStatus::Started;
  for (const Slot& piece : others) {
    if (piece.start_at < done_at) {
      TRY(mark_slot_done(e.conn, piece, done_at));
      group.piece_ids.push_back(piece.id);
    } else {
      TRY(e.conn.execute("UPDATE comments SET slot_id = ?1 WHERE slot_id = ?2", e.slot.id, piece.id));
      TRY(e.conn.execute("DELETE FROM slots WHERE id = ?1", piece.id));
    }
  }
  return merge_task_pieces(e.conn, e.slot.row_id, {group}, done_at, e.clocks.utc);
}

Status spread_status(Connection& conn, const std::vector<Slot>& others, SlotStatus status) {
  for (const Slot& piece : others) {
    TRY(conn.execute("UPDATE slots SET status = ?1 WHERE id = ?2", status_name(status), piece.id));
  }
  return {};
}

Status spread_lock(const SlotEdit& e, bool locked) {
  TRY_ASSIGN(const std::vector<Slot> row, slots_of_row(e.conn, e.slot.row_id));
  std::size_t cursor = 0;
  while (const Slot* piece = find_other_piece(row, cursor, e.slot)) {
    TRY(e.conn.execute("UPDATE slots SET locked = ?1 WHERE id = ?2", locked ? 1 : 0, piece->id));
  }
  return {};
}

Status write_fields(const SlotEdit& e, const Slot& copy, bool completion) {
  const UpdateSlotPatch& p = e.patch;
  if (p.deadline_at) {
    TRY_ASSIGN(const std::string deadline, deadline_to_store(*p.deadline_at));
    TRY(e.conn.execute("UPDATE slots SET deadline_at = ?1 WHERE id = ?2", deadline, e.slot.id));
  }
  if (completion) TRY(e.conn.execute("UPDATE slots SET done_at = ?1 WHERE id = ?2", p.done_at_ms->ms(), e.slot.id));
  TRY(write_plain_fields(e.conn, copy));
  TRY(touch_updated_at(e.conn, e.clocks.utc));

  const bool in_a_row = !e.slot.row_id.empty();
  const bool spreads_status = is_active_status(copy.status) && copy.status != e.slot.status;
  // The other pieces are read only for a write that reaches them: a change
  // of text, deadline or order alone leaves them as they are.
  if (in_a_row && (completion || spreads_status)) {
    TRY_ASSIGN(std::vector<Slot> row, slots_of_row(e.conn, e.slot.row_id));
    const std::vector<Slot> others = retain_other_active_pieces(std::move(row), e.slot);
    if (completion) {
      TRY(complete_other_pieces(e, others, *p.done_at_ms));
    } else {
      TRY(spread_status(e.conn, others, copy.status));
    }
  }
  if (p.locked && in_a_row) TRY(spread_lock(e, *p.locked));
  return {};
}

}  // namespace

Status apply_field_update(const SlotEdit& e) {
  const UpdateSlotPatch& p = e.patch;
  const Slot copy = with_patch_fields(e.slot, p);
  const bool completion = p.done_at_ms && copy.status == SlotStatus::Done && e.slot.status != SlotStatus::Done;

  // One unit: a completion never stops half-way with some pieces done and
  // others not, nor a deadline stored for a slot whose fields failed.
  TRY(write_as_one(e.conn, [&] { return write_fields(e, copy, completion); }));

  const bool work_started = copy.status == SlotStatus::Started && e.slot.status != SlotStatus::Started;
  if (work_started && p.started_at_ms && !e.slot.row_id.empty() && e.relay.start_of_work) {
    TRY(e.relay.start_of_work(e.conn, e.slot.row_id, copy.task_id(), *p.started_at_ms));
  }
  return {};
}

}  // namespace tidemarrow::db
