#pragma once
// Comments on a slot: adding, editing the body of, and deleting one. Each
// operation holds the DbState lock for its whole run, logs every failure
// with the tag "db", and answers the snapshot narrowed for the signed-in
// person. None opens a transaction: each write stands on its own.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hh"
#include "readmodel/db_state.hh"
#include "readmodel/snapshot_viewer.hh"
#include "store/db_clocks.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// The longest body, in bytes of UTF-8 after trimming.
inline constexpr std::size_t kCommentMaxBytes = 2'000;

// The body trimmed of Unicode white space: "Empty comment" when nothing is
// left, "Comment is too long" past 2,000 bytes.
Result<std::string> validate_comment_body(std::string_view body);

// A new comment on the slot, stamped with the real UTC time. The author is
// `author_id` when given ("" included), else the slot's person. An author
// other than the acting person is refused: nobody comments in another's
// name.
Result<TimelineSnapshot> db_add_comment(DbState& state, std::string_view slot_id, std::string_view body,
                                        std::optional<std::string_view> author_id, std::string_view acting_person_id,
                                        SnapshotViewer viewer, const Clocks& clocks);

// Only the body changes. The comment must belong to that slot.
Result<TimelineSnapshot> db_update_comment(DbState& state, std::string_view slot_id, std::string_view comment_id,
                                           std::string_view body, SnapshotViewer viewer, const Clocks& clocks);

Result<TimelineSnapshot> db_delete_comment(DbState& state, std::string_view slot_id, std::string_view comment_id,
                                           SnapshotViewer viewer, const Clocks& clocks);

}  // namespace tidemarrow::db
