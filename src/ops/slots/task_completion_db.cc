/*
 * Writes a completion in two passes: complete_pieces_at first settles each task's pieces through
 * complete_task_at, gathering the done ids by row, then lays out each affected row once through
 * merge_task_pieces. The planning is worked out in memory by the timeline/math functions, while
 * the code here reads rows, runs statements and saves. The second pass reads its rows from the
 * database again, so it has to come after the marks and deletes of the first.
 */
#include "ops/slots/task_completion_db.hh"

#include <algorithm>
#include <string>
#include <utility>

#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/deadlines/replan_from.hh"
#include "timeline/math/slots/task_completion.hh"

namespace tidemarrow::db {
namespace {

// ?1 is the slot that receives the comments, ?2 the one that gives them up.
constexpr std::string_view kMoveComments = "UPDATE comments SET slot_id = ?1 WHERE slot_id = ?2";

struct RowGroups {
  std::string row_id;
  std::vector<PieceGroup> groups;
};

void add_group(std::vector<RowGroups>& rows, const std::string& row_id, PieceGroup group) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](const RowGroups& r) { return r.row_id == row_id; });
  // insert may reallocate, so the iterator it returns is the one to use.
  if (it == rows.end()) it = rows.insert(rows.end(), RowGroups{row_id, {}});
  it->groups.push_back(std::move(group));
}

}  // namespace

Result<Slot> mark_slot_done(Connection& conn, const Slot& piece, ZonedMs done_at_ms) {
  TRY(conn.execute("UPDATE slots SET status = 'done', done_at = ?1 WHERE id = ?2", done_at_ms.ms(), piece.id));
  Slot done = piece;
  done.status = SlotStatus::Done;
  return done;
}

Result<std::vector<Slot>> complete_task_at(Connection& conn, std::vector<Slot> pieces, ZonedMs at_ms) {
  const TaskCompletion plan = plan_task_completion(std::move(pieces), at_ms);
  std::vector<Slot> done;
  done.reserve(plan.done.size());
  for (const Slot& piece : plan.done) {
    TRY_ASSIGN(Slot marked, mark_slot_done(conn, piece, at_ms));
    done.push_back(std::move(marked));
  }
  for (const std::string& id : plan.removed_ids) {
    // Comments move before the delete, while the slot they point to still exists.
    TRY(conn.execute(kMoveComments, plan.comments_to, id));
    TRY(conn.execute("DELETE FROM slots WHERE id = ?1", id));
  }
  return done;
}

Status merge_task_pieces(Connection& conn, std::string_view row_id, const std::vector<PieceGroup>& groups,
                         ZonedMs at_ms, const UtcClock& clock) {
  TRY_ASSIGN(std::vector<Slot> row, slots_of_row(conn, row_id));
  const PieceMerge merge = plan_piece_merge(conn.calendar(), conn.open_holes(), std::move(row), groups, at_ms);
  // Without a laid row, leave before the comment moves and the save.
  if (!merge.row) return {};
  for (const CommentMove& move : merge.comment_moves) {
    TRY(conn.execute(kMoveComments, move.to_slot_id, move.from_slot_id));
  }
  return save_slots(conn, row_id, *merge.row, clock);
}

Status reflow_row_from_today(Connection& conn, std::string_view row_id, ZonedMs now_ms,
                             const UtcClock& clock) {
  TRY_ASSIGN(std::vector<Slot> row, slots_of_row(conn, row_id));
  return save_slots(conn, row_id, replan_row_from(conn.calendar(), conn.open_holes(), std::move(row), day_start_of(now_ms)), clock);
}

Status complete_pieces_at(Connection& conn, std::vector<Slot> pieces, ZonedMs at_ms, const UtcClock& clock) {
  std::vector<RowGroups> rows;
  for (std::vector<Slot>& bucket : group_task_pieces(std::move(pieces))) {
    const std::string row_id = bucket.front().row_id;
    PieceGroup group;
    // Read before the bucket is moved away below, and from the statuses held before completion.
    group.in_progress = std::any_of(bucket.begin(), bucket.end(),
                                    [](const Slot& s) { return s.status == SlotStatus::Started; });
    TRY_ASSIGN(const std::vector<Slot> done, complete_task_at(conn, std::move(bucket), at_ms));
    for (const Slot& s : done) group.piece_ids.push_back(s.id);
    add_group(rows, row_id, std::move(group));
  }
  // Two tasks completed in row A and one in row B make three groups but two merges, so A is
  // planned once with both its groups.
  for (const RowGroups& row : rows) TRY(merge_task_pieces(conn, row.row_id, row.groups, at_ms, clock));
  return {};
}

}  // namespace tidemarrow::db
