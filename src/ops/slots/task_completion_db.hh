#pragma once
// Completing tasks on the database: the pieces that had begun are marked
// done at the completion instant, the pieces still ahead are deleted (their
// comments kept on the task's first piece), and each row's done pieces are
// laid to end at that instant before the row is planned again.
//
// These run on the connection of a caller that holds the DbState lock and has
// a transaction open; they neither lock, begin, commit, roll back nor log,
// and stop at the first failing statement. Only save_slots stamps
// "updated_at".

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "store/sql/connection.hh"
#include "store/utc_stamp.hh"
#include "timeline/math/orderings/orderings_pieces.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

// Sets status done and `done_at` of the piece's id (an id no longer stored
// still succeeds); answers the piece with status done.
Result<Slot> mark_slot_done(Connection& conn, const Slot& piece, ZonedMs done_at_ms);

// Completes one task's pieces at `at_ms`: the earliest piece and every later
// one that starts before the instant are marked done; the others lose their
// comments to the earliest piece and are deleted. Answers the done pieces in
// start order (empty for no pieces, with no statement run).
Result<std::vector<Slot>> complete_task_at(Connection& conn, std::vector<Slot> pieces, ZonedMs at_ms);

// Lays the done pieces of the row's completed tasks (one group per task) to
// end at `at_ms`, moves the comments of folded pieces first, re-plans the
// row from the day of the earliest piece laid and saves it. When no piece is
// laid nothing at all is written.
Status merge_task_pieces(Connection& conn, std::string_view row_id, const std::vector<PieceGroup>& groups,
                         ZonedMs at_ms, const UtcClock& clock = system_utc_clock());

// Re-plans the row from the zoned midnight of `now_ms` and saves it.
Status reflow_row_from_today(Connection& conn, std::string_view row_id, ZonedMs now_ms,
                             const UtcClock& clock = system_utc_clock());

// The whole completion of the chosen pieces at `at_ms`: one bucket per task
// and row, each completed with complete_task_at, then merge_task_pieces for
// every row that holds completed pieces, rows in order of first appearance.
Status complete_pieces_at(Connection& conn, std::vector<Slot> pieces, ZonedMs at_ms,
                          const UtcClock& clock = system_utc_clock());

}  // namespace tidemarrow::db
