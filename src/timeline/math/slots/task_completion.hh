#pragma once
// Completing a task: the pieces that had begun become done records laid so
// that the task's work ends at the moment of completion, the pieces still
// ahead go away, and the row is planned again around the result. These are
// the pure halves of that work; the database side runs the statements they
// call for (marking pieces done, moving comments, deleting, saving the row).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "timeline/math/orderings/orderings_pieces.hh"
#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// "<rowId>|" then the Asana gid, else the task id: pieces of one task in one
// row share it.
std::string task_key(const Slot& slot);

// One bucket per task key, in order of first appearance; slots keep input
// order within a bucket.
std::vector<std::vector<Slot>> group_task_pieces(std::vector<Slot> slots);

// How one task's pieces are completed at an instant.
struct TaskCompletion {
  // Copies with status done, in start order: the earliest piece always, and
  // every later piece that starts before the instant. Mark each done with
  // the instant as its done time.
  std::vector<Slot> done;
  // The later pieces that start at or after the instant, in start order.
  // Move their comments to `comments_to`, then delete them.
  std::vector<std::string> removed_ids;
  // The earliest piece's id (empty when there were no pieces).
  std::string comments_to;
  // The group to merge in the row: the done ids in order, and whether any
  // piece had been started.
  PieceGroup group;
};
TaskCompletion plan_task_completion(std::vector<Slot> pieces, ZonedMs at_ms);

struct CommentMove {
  std::string from_slot_id;
  std::string to_slot_id;
  bool operator==(const CommentMove&) const = default;
};

// How the done pieces of a row's completed tasks are laid.
struct PieceMerge {
  // Comments of folded pieces go to the piece that survives; run these
  // before the row is saved.
  std::vector<CommentMove> comment_moves;
  // The folded pieces that the new row no longer holds (the row save
  // deletes them).
  std::vector<std::string> removed_ids;
  // The row to save, re-planned from the day of the earliest piece laid;
  // none when no piece was laid, and then nothing is to be written at all.
  std::optional<std::vector<Slot>> row;
};

// `row`: the row's slots in stored order, after the completion statements.
// A task never started is folded into its earliest done piece (its length
// the sum, its comments gathered there), laid to end at the instant rounded
// to the quantum. A task in progress keeps its done pieces apart and only
// the last one is laid to end at the instant. Locked pieces keep their
// place, and a group holding one is never folded: its pieces stay apart as
// for a task in progress. Ids that are not in the row, and pieces marked
// missed, are left alone. Pieces laid earlier in the call are obstacles to
// the later ones. Never fails.
PieceMerge plan_piece_merge(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> row, const std::vector<PieceGroup>& groups,
                            ZonedMs at_ms);

}  // namespace tidemarrow
