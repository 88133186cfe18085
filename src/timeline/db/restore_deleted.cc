/*
 * Writes sent slots and comments back under their ids, then lays out the touched rows again.
 * restore_locked puts the slots first, the comments next and the re-layouts last, inside one
 * transaction; the updated_at stamp and the snapshot follow only when that has succeeded. The
 * CommentAuthors mode decides whether a comment's author is taken as sent or settled from the
 * stored comment and the actor.
 */
#include "timeline/db/restore_deleted.hh"

#include <algorithm>
#include <optional>

#include "timeline/db/meta.hh"
#include "timeline/db/meta_keys.hh"
#include "timeline/db/save_slots.hh"
#include "timeline/math/orderings/orderings_row_filters.hh"

namespace tidemarrow::db {
namespace {

constexpr std::string_view kRestoreSlot =
    "INSERT OR REPLACE INTO slots (id, assignee_id, row_id, sort_order, status, title, description, duration_ms, "
    "start_at, end_at, asana_gid, deadline_at, asana_path, locked, asana_due, part_of, delta)\n"
    "                 VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";
constexpr std::string_view kRestoreComment =
    "INSERT OR REPLACE INTO comments (id, slot_id, author_id, body, created_at, author_name) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

Status restore_slot(Connection& conn, const Slot& s) {
  // Arguments are bound by position, so their order must stay that of the column list in
  // kRestoreSlot. The status is stored by name and the locked flag as 1 or 0.
  return conn.execute(kRestoreSlot, s.id, s.assignee_id, s.row_id, s.sort_order, status_name(s.status), s.title,
                      s.description, s.duration_ms, s.start_at, s.end_at, s.asana_gid, s.deadline_at, s.asana_path,
                      s.locked ? 1 : 0, s.asana_due, s.part_of, s.delta);
}

// What a comment already stored under the id contributes to the one written back. The body is not
// among it, since that is taken from the sent comment.
struct StoredComment {
  std::string slot_id;
  std::string author_id;
  std::string created_at;
  std::string author_name;
};

// An id that is not stored gives an empty optional, not an error. A NULL author_name is read as
// empty text.
Result<std::optional<StoredComment>> stored_comment(Connection& conn, std::string_view id) {
  return conn.query_optional(
      "SELECT slot_id, author_id, created_at, COALESCE(author_name, '') FROM comments WHERE id = ?1",
      [](const Statement& row) -> Result<StoredComment> {
        StoredComment c;
        TRY_ASSIGN(c.slot_id, row.text(0));
        TRY_ASSIGN(c.author_id, row.text(1));
        TRY_ASSIGN(c.created_at, row.text(2));
        TRY_ASSIGN(c.author_name, row.text(3));
        return c;
      },
      id);
}

// The comment as it is written back. An id stored on another slot would
// move someone's comment elsewhere: refused.
Result<SlotComment> comment_to_write(Connection& conn, const SlotComment& sent, CommentAuthors authors,
                                     const SlotActor& actor) {
  TRY_ASSIGN(const std::optional<StoredComment> stored, stored_comment(conn, sent.id));
  // Tested before the mode is looked at, so it holds for AsSent too. The error ends the
  // transaction's work, slots included.
  if (stored && stored->slot_id != sent.slot_id) return make_error(std::string(kCommentOfAnotherSlot));
  SlotComment out = sent;
  if (authors == CommentAuthors::AsSent) return out;
  if (stored) {
    // A stored comment keeps its author, name and time whatever was sent; only the body can
    // change.
    out.author_id = stored->author_id;
    out.author_name = stored->author_name;
    out.created_at = stored->created_at;
  } else {
    // A comment not yet stored is put under the actor, whoever the sent record names, with an
    // empty author id when the actor has no person. Its created_at stays as sent.
    out.author_id = std::string(actor.person_id().value_or(std::string_view()));
    out.author_name.clear();
  }
  return out;
}

Status restore_comment(Connection& conn, const SlotComment& sent, CommentAuthors authors, const SlotActor& actor) {
  TRY_ASSIGN(const SlotComment c, comment_to_write(conn, sent, authors, actor));
  return conn.execute(kRestoreComment, c.id, c.slot_id, c.author_id, c.body, c.created_at, c.author_name);
}

// Each touched row once, in byte order.
std::vector<std::string> touched_rows(const std::vector<Slot>& slots) {
  std::vector<std::string> rows = collect_row_ids_of_slots(slots);
  std::sort(rows.begin(), rows.end());
  // unique drops only neighbouring duplicates, hence the sort before it: rows b, a, b become a, b,
  // and row b is laid out once.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

Result<TimelineSnapshot> restore_locked(Connection& conn, const std::vector<Slot>& slots,
                                        const std::vector<SlotComment>& comments, const SlotActor& actor,
                                        CommentAuthors authors, const Clocks& clocks) {
  TRY(write_in_transaction(conn, [&]() -> Status {
    for (const Slot& s : slots) TRY(restore_slot(conn, s));
    for (const SlotComment& c : comments) TRY(restore_comment(conn, c, authors, actor));
    // A restore of comments alone leaves this key in place.
    if (!slots.empty()) TRY(delete_meta_key(conn, meta_key::kSlotsCleared));
    const std::vector<std::string> pinned = collect_slot_ids(slots);
    // Runs after all slots are written, so each row is planned with every slot it got back. The
    // same list of pinned ids, covering all restored slots, goes to each row.
    for (const std::string& row_id : touched_rows(slots)) TRY(replan_row(conn, row_id, pinned, clocks.utc));
    return {};
  }));
  TRY(touch_updated_at(conn, clocks.utc));
  return answer_snapshot(conn, actor, clocks);
}

}  // namespace

std::vector<std::string> collect_slot_ids(const std::vector<Slot>& slots) {
  std::vector<std::string> ids;
  ids.reserve(slots.size());
  for (const Slot& s : slots) ids.push_back(s.id);
  return ids;
}

// A row id may come back several times here; touched_rows is what reduces the list to one entry a
// row.
std::vector<std::string> collect_row_ids_of_slots(const std::vector<Slot>& slots) {
  return collect_row_ids(slots);
}

Result<TimelineSnapshot> db_restore_deleted_slots(DbState& state, const std::vector<Slot>& slots,
                                                  const std::vector<SlotComment>& comments, const SlotActor& actor,
                                                  CommentAuthors authors, const Clocks& clocks) {
  return run_locked_slot_command(
      state, [&](Connection& conn) { return restore_locked(conn, slots, comments, actor, authors, clocks); });
}

}  // namespace tidemarrow::db
