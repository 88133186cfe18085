/*
 * Writes feed items, lists them for one viewer and keeps that viewer's marks. The payload carries
 * the item as JSON, while its read mark is filled in from update_reads when the list is made.
 * Listing prunes, joins the items to the viewer's marks, drops hidden and unreadable ones, then
 * filters by the people the viewer may see. Listing and marking get their connection from
 * run_locked and run_write; insert_update works on its caller's.
 */
#include "ops/feed/feed_store.hh"

#include "ops/write_frame.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/snapshot_tables.hh"
#include "store/sql/row_collect.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/visibility/visibility.hh"

namespace tidemarrow::db {
namespace {

struct StoredItem {
  std::string payload;
  bool read = false;
  bool hidden = false;
};

Result<StoredItem> stored_item(const Statement& row) {
  // The positions follow the SELECT in list_locked: payload, read, hidden.
  TRY_ASSIGN(std::string payload, row.text(0));
  TRY_ASSIGN(const std::int64_t read, row.integer(1));
  TRY_ASSIGN(const std::int64_t hidden, row.integer(2));
  return StoredItem{std::move(payload), read != 0, hidden != 0};
}

Result<std::vector<UpdateItem>> list_locked(Connection& conn, std::string_view viewer_id,
                                            std::string_view acting_person_id, const Clocks& clocks) {
  TRY(prune_updates(conn, clocks.zoned_now(conn.calendar())));
  // The viewer is tested in the ON clause, not in a WHERE, so items this viewer never marked stay
  // in the list and count as unread and not hidden.
  TRY_ASSIGN(const std::vector<StoredItem> rows,
             query_rows(conn,
                        "SELECT u.payload, COALESCE(r.read, 0), COALESCE(r.hidden, 0) FROM updates u\n"
                        "LEFT JOIN update_reads r ON r.update_id = u.id AND r.viewer_id = ?1\n"
                        "ORDER BY u.created_at DESC, u.rowid DESC",
                        RowPolicy::Stop, stored_item, viewer_id));
  std::vector<UpdateItem> items;
  for (const StoredItem& row : rows) {
    if (row.hidden) continue;
    auto item = deserialize_update_item(row.payload);
    // One payload that cannot be read costs only its own item, not the whole feed.
    if (!item.ok()) continue;
    item->read = row.read;
    items.push_back(std::move(item).value());
  }
  // The prune above has already run when this answers with an empty list.
  if (viewer_id != acting_person_id) return std::vector<UpdateItem>{};

  // Who the viewer sees follows from the people and departments alone; the
  // slots are not read.
  TRY_ASSIGN(const std::vector<Assignee> people, read_snapshot_people(conn));
  TRY_ASSIGN(const std::vector<Team> teams, read_snapshot_teams(conn));
  const Visibility visible = visible_people(people, teams, viewer_id);
  std::erase_if(items, [&](const UpdateItem& item) { return !visible.sees(item.assignee_id); });
  return items;
}

Status flag_locked(Connection& conn, std::string_view update_id, std::string_view viewer_id, UpdateFlag flag) {
  // An UPDATE alone would change nothing for an item the viewer has not marked yet; OR IGNORE
  // leaves a row already there, with its other mark, as it is.
  TRY(conn.execute("INSERT OR IGNORE INTO update_reads (update_id, viewer_id) VALUES (?1, ?2)", update_id, viewer_id));
  // The column is one of two fixed names, never text from outside.
  const std::string_view sql = flag == UpdateFlag::Read
                                   ? "UPDATE update_reads SET read = 1 WHERE update_id = ?1 AND viewer_id = ?2"
                                   : "UPDATE update_reads SET hidden = 1 WHERE update_id = ?1 AND viewer_id = ?2";
  return conn.execute(sql, update_id, viewer_id);
}

}  // namespace

Status insert_update(Connection& conn, const UpdateItem& item) {
  return conn.execute("INSERT INTO updates (id, created_at, assignee_id, kind, payload) VALUES (?1, ?2, ?3, ?4, ?5)",
                      item.id, item.created_at.ms(), item.assignee_id, item.kind, serialize_update_item(item));
}

Result<std::vector<UpdateItem>> list_updates_for_viewer(DbState& state, std::string_view viewer_id,
                                                        std::string_view acting_person_id, const Clocks& clocks) {
  return run_locked(state, [&](Connection& conn) { return list_locked(conn, viewer_id, acting_person_id, clocks); });
}

Status set_update_flag(DbState& state, std::string_view update_id, std::string_view viewer_id, UpdateFlag flag,
                       std::string_view acting_person_id) {
  // A mismatch counts as success, so the caller cannot tell it from a mark that was set.
  if (viewer_id != acting_person_id) return {};
  return run_write(
      state, [&](Connection& conn) { return flag_locked(conn, update_id, viewer_id, flag); },
      [](Connection&) -> Status { return {}; });
}

}  // namespace tidemarrow::db
