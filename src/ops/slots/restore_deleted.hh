#pragma once
// Undoing a delete: the page sends back the slots and comments it removed;
// they are written under their old ids and every row that received a slot
// is laid out again with the restored slots pinned, all in one transaction.

#include <string>
#include <vector>

#include "base/result.hh"
#include "ops/slot_command_frame.hh"
#include "readmodel/db_state.hh"
#include "store/db_clocks.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

inline constexpr std::string_view kCommentOfAnotherSlot = "This comment belongs to another slot";

// Whose name a restored comment carries.
enum class CommentAuthors {
  // As sent: the command line, whose one user restores what they removed.
  AsSent,
  // A comment that replaces a stored one keeps the stored body, author,
  // name and creation time; any other is the acting person's, made at the
  // moment of the restore. A page cannot put a text under someone else's
  // name, nor back-date a comment.
  Acting,
};

// The ids of the slots, in list order.
std::vector<std::string> collect_slot_ids(const std::vector<Slot>& slots);
// The slots' row ids in list order, empty ones left out.
std::vector<std::string> collect_row_ids_of_slots(const std::vector<Slot>& slots);

// A stored slot with a given id is replaced whole; the columns the record
// does not carry back (estimate, missed, due_prev, done_at and the Asana
// stamps) take their defaults. A later piece whose id the timeline now
// uses for other work (another person, row, task, place or status) comes
// back under a fresh piece id instead, its sent comments with it, so that
// neither piece's work is lost. Any failure, a refused re-layout included,
// leaves nothing of the restore stored. "updated_at" is stamped after the
// commit. A comment whose id is stored on another slot is refused with
// kCommentOfAnotherSlot, whatever `authors` says.
Result<TimelineSnapshot> db_restore_deleted_slots(DbState& state, const std::vector<Slot>& slots,
                                                  const std::vector<SlotComment>& comments, const SlotActor& actor,
                                                  CommentAuthors authors = CommentAuthors::AsSent,
                                                  const Clocks& clocks = default_clocks());

}  // namespace tidemarrow::db
