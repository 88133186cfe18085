/*
 * Adds, edits and deletes comments on a slot. Each public operation passes run_write a callback,
 * and the matching _locked function does the checks and the SQL on the connection it is given.
 * Adding and editing check first and write afterwards, while deletion writes first and learns from
 * the row count whether there was anything to delete. A path that changed a comment goes on to
 * touch_updated_at; a refusal returns before it.
 */
#include "ops/people/comments.hh"

#include "base/uuid.hh"
#include "ops/write_frame.hh"
#include "store/meta.hh"
#include "store/people_checks.hh"
#include "store/people_text.hh"
#include "store/row_owner.hh"
#include "store/utc_stamp.hh"

namespace tidemarrow::db {
namespace {

constexpr std::string_view kCommentNotFound = "Comment not found";
constexpr std::string_view kAuthorNotActor = "You can only act as yourself";

Error refusal(std::string_view text) { return make_error(std::string(text)); }

Status add_locked(Connection& conn, std::string_view slot_id, std::string_view body,
                  std::optional<std::string_view> author_id, std::string_view acting_person_id, const Clocks& clocks) {
  // The slot is looked up first, so a missing slot with an empty body answers "Slot not found".
  // The owner found here is also the last fallback for the author below.
  TRY_ASSIGN(
      const std::optional<std::string> slot_person,
      owner_of_slot(conn, slot_id));
  if (!slot_person) return refusal("Slot not found");
  TRY_ASSIGN(const std::string trimmed, validate_comment_body(body));
  if (author_id && !author_id->empty() && *author_id != acting_person_id) return refusal(kAuthorNotActor);
  // Without a named author the comment is the acting person's: crediting the
  // slot's owner would let anyone write in another person's name. Only when
  // nobody acts does the slot's person stand in.
  const std::string author =
      author_id ? std::string(*author_id) : (!acting_person_id.empty() ? std::string(acting_person_id) : *slot_person);
  TRY(conn.execute("INSERT INTO comments (id, slot_id, author_id, body, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                   new_uuid(), slot_id, author, trimmed, format_utc_stamp(clocks.utc())));
  return touch_updated_at(conn, clocks.utc);
}

Status update_locked(Connection& conn, std::string_view slot_id, std::string_view comment_id,
                     std::string_view body, const Clocks& clocks) {
  // The body is checked before the comment is looked up, so an empty body is refused as such even
  // when the comment does not exist.
  TRY_ASSIGN(const std::string trimmed, validate_comment_body(body));
  TRY_ASSIGN(const std::optional<std::string> found,
             conn.query_optional(
                 "SELECT id FROM comments WHERE id = ?1 AND slot_id = ?2",
                 [](const Statement& row) { return row.text(0); }, comment_id, slot_id));
  if (!found) return refusal(kCommentNotFound);
  // The id alone is enough here, because the query above has just tied this comment to the slot.
  TRY(conn.execute("UPDATE comments SET body = ?1 WHERE id = ?2", trimmed, comment_id));
  return touch_updated_at(conn, clocks.utc);
}

Status delete_locked(Connection& conn, std::string_view slot_id, std::string_view comment_id, const Clocks& clocks) {
  TRY(conn.execute("DELETE FROM comments WHERE id = ?1 AND slot_id = ?2", comment_id, slot_id));
  // The count is read straight after the DELETE, before touch_updated_at writes anything of its
  // own. Zero covers both an unknown comment and one that belongs to another slot.
  if (changed_rows(conn) == 0) return refusal(kCommentNotFound);
  return touch_updated_at(conn, clocks.utc);
}

}  // namespace

// The limit applies to the trimmed text, so surrounding white space does not count. It is in
// bytes, not letters: 1,000 two-byte letters make exactly 2,000 and pass, one more makes 2,002 and
// is refused.
Result<std::string> validate_comment_body(std::string_view body) {
  const std::string_view trimmed = trim_white_space(body);
  if (trimmed.empty()) return refusal("Empty comment");
  if (trimmed.size() > kCommentMaxBytes) return refusal("Comment is too long");
  return std::string(trimmed);
}

Result<TimelineSnapshot> db_add_comment(DbState& state, std::string_view slot_id, std::string_view body,
                                        std::optional<std::string_view> author_id, std::string_view acting_person_id,
                                        SnapshotViewer viewer, const Clocks& clocks) {
  return run_write(state, viewer, clocks,
                   [&](Connection& conn) { return add_locked(conn, slot_id, body, author_id, acting_person_id, clocks); });
}

Result<TimelineSnapshot> db_update_comment(DbState& state, std::string_view slot_id, std::string_view comment_id,
                                           std::string_view body, SnapshotViewer viewer, const Clocks& clocks) {
  return run_write(state, viewer, clocks,
                   [&](Connection& conn) { return update_locked(conn, slot_id, comment_id, body, clocks); });
}

Result<TimelineSnapshot> db_delete_comment(DbState& state, std::string_view slot_id, std::string_view comment_id,
                                           SnapshotViewer viewer, const Clocks& clocks) {
  return run_write(state, viewer, clocks,
                   [&](Connection& conn) { return delete_locked(conn, slot_id, comment_id, clocks); });
}

}  // namespace tidemarrow::db
