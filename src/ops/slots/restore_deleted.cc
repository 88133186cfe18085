#include "ops/slots/restore_deleted.hh"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "store/sql/db_error.hh"
#include "timeline/math/calendar/time_base.hh"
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

Status insert_slot(Connection& conn, const Slot& s) {
  return conn.execute(kRestoreSlot, s.id, s.assignee_id, s.row_id, s.sort_order, status_name(s.status), s.title,
                      s.description, s.duration_ms.ms(), stored_time_text(s.start_at), stored_time_text(s.end_at),
                      s.asana_gid, stored_deadline_text(s.deadline_at), s.asana_path, s.locked ? 1 : 0, s.asana_due,
                      s.part_of, s.delta);
}

Result<std::optional<Slot>> stored_slot(Connection& conn, std::string_view id) {
  auto found = slot_by_id(conn, id);
  if (!found.ok() && found.error_text() == kQueryReturnedNoRows) return std::optional<Slot>();
  TRY_ASSIGN(Slot slot, std::move(found));
  return std::optional<Slot>(std::move(slot));
}

// Whether the stored slot under a restored piece's id is that piece itself
// (a restore sent again): the same person, row, task, place and status.
bool is_same_piece(const Slot& stored, const Slot& sent) {
  return stored.row_id == sent.row_id && stored.assignee_id == sent.assignee_id &&
         stored.task_id() == sent.task_id() && stored.start_at == sent.start_at &&
         stored.duration_ms == sent.duration_ms && stored.status == sent.status;
}

// A later piece's id is made from its task and start, so once it is deleted
// the row may cut a new piece under the same id. Writing the restored piece
// over that one would lose the new piece's work; it comes back beside it
// under an id of its own, made the same way.
Result<std::string> free_piece_id(Connection& conn, const Slot& sent, const std::set<std::string>& taken) {
  const std::string base = sent.task_id() + "~" + std::to_string(sent.start_at.ms());
  for (std::int64_t n = 1;; ++n) {
    std::string id = base + "-" + std::to_string(n);
    if (taken.contains(id)) continue;
    TRY_ASSIGN(const std::optional<Slot> holder, stored_slot(conn, id));
    if (!holder) return id;
  }
}

// Writes the slots back and answers the ids they are stored under, in list
// order. A stored slot with the same id is deleted first rather than left
// to INSERT OR REPLACE, whose hidden delete no trigger sees: the row it
// stood in must learn that it left.
Result<std::vector<std::string>> restore_slots(Connection& conn, const std::vector<Slot>& slots) {
  std::set<std::string> taken;
  for (const Slot& s : slots) taken.insert(s.id);
  std::vector<std::string> ids;
  ids.reserve(slots.size());
  for (const Slot& sent : slots) {
    TRY_ASSIGN(const std::optional<Slot> stored, stored_slot(conn, sent.id));
    Slot s = sent;
    if (stored && !sent.part_of.empty() && !is_same_piece(*stored, sent)) {
      TRY_ASSIGN(s.id, free_piece_id(conn, sent, taken));
      taken.insert(s.id);
    } else if (stored) {
      TRY(conn.execute("DELETE FROM slots WHERE id = ?1", sent.id));
    }
    TRY(insert_slot(conn, s));
    ids.push_back(std::move(s.id));
  }
  return ids;
}

struct StoredComment {
  std::string slot_id;
  std::string author_id;
  std::string body;
  std::string created_at;
  std::string author_name;
};

Result<std::optional<StoredComment>> stored_comment(Connection& conn, std::string_view id) {
  return conn.query_optional(
      "SELECT slot_id, author_id, body, created_at, COALESCE(author_name, '') FROM comments WHERE id = ?1",
      [](const Statement& row) -> Result<StoredComment> {
        StoredComment c;
        TRY_ASSIGN(c.slot_id, row.text(0));
        TRY_ASSIGN(c.author_id, row.text(1));
        TRY_ASSIGN(c.body, row.text(2));
        TRY_ASSIGN(c.created_at, row.text(3));
        TRY_ASSIGN(c.author_name, row.text(4));
        return c;
      },
      id);
}

// The comment as it is written back. An id stored on another slot would
// move someone's comment elsewhere: refused.
Result<SlotComment> comment_to_write(Connection& conn, const SlotComment& sent, CommentAuthors authors,
                                     const SlotActor& actor, const Clocks& clocks) {
  TRY_ASSIGN(const std::optional<StoredComment> stored, stored_comment(conn, sent.id));
  if (stored && stored->slot_id != sent.slot_id) return make_error(std::string(kCommentOfAnotherSlot));
  SlotComment out = sent;
  if (authors == CommentAuthors::AsSent) return out;
  if (stored) {
    out.author_id = stored->author_id;
    out.author_name = stored->author_name;
    out.body = stored->body;
    out.created_at = stored->created_at;
  } else {
    out.author_id = std::string(actor.person_id().value_or(std::string_view()));
    out.author_name.clear();
    out.created_at = format_utc_stamp(clocks.utc());
  }
  return out;
}

Status restore_comment(Connection& conn, const SlotComment& sent, CommentAuthors authors, const SlotActor& actor,
                       const Clocks& clocks) {
  TRY_ASSIGN(const SlotComment c, comment_to_write(conn, sent, authors, actor, clocks));
  return conn.execute(kRestoreComment, c.id, c.slot_id, c.author_id, c.body, c.created_at, c.author_name);
}

// Each touched row once, in byte order.
std::vector<std::string> touched_rows(const std::vector<Slot>& slots) {
  std::vector<std::string> rows = collect_row_ids_of_slots(slots);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

Status restore_locked(Connection& conn, const std::vector<Slot>& slots, const std::vector<SlotComment>& comments,
                      const SlotActor& actor, CommentAuthors authors, const Clocks& clocks) {
  TRY_ASSIGN(const std::vector<std::string> pinned, restore_slots(conn, slots));
  // A comment of a piece that came back under another id goes with it.
  std::map<std::string_view, std::string_view> renamed;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (pinned[i] != slots[i].id) renamed.emplace(slots[i].id, pinned[i]);
  }
  for (SlotComment c : comments) {
    if (const auto to = renamed.find(c.slot_id); to != renamed.end()) c.slot_id = std::string(to->second);
    TRY(restore_comment(conn, c, authors, actor, clocks));
  }
  if (!slots.empty()) TRY(delete_meta_key(conn, meta_key::kSlotsCleared));
  for (const std::string& row_id : touched_rows(slots)) TRY(replan_row(conn, row_id, pinned, clocks.utc));
  return touch_updated_at(conn, clocks.utc);
}

}  // namespace

std::vector<std::string> collect_slot_ids(const std::vector<Slot>& slots) {
  std::vector<std::string> ids;
  ids.reserve(slots.size());
  for (const Slot& s : slots) ids.push_back(s.id);
  return ids;
}

std::vector<std::string> collect_row_ids_of_slots(const std::vector<Slot>& slots) {
  return collect_row_ids(slots);
}

Result<TimelineSnapshot> db_restore_deleted_slots(DbState& state, const std::vector<Slot>& slots,
                                                  const std::vector<SlotComment>& comments, const SlotActor& actor,
                                                  CommentAuthors authors, const Clocks& clocks) {
  return run_write(state, actor.viewer(), clocks,
                   [&](Connection& conn) { return restore_locked(conn, slots, comments, actor, authors, clocks); });
}

}  // namespace tidemarrow::db
