/*
 * Collects the Offline places of stored rows during one reading pass and hands them to a later one
 * while the file is unchanged. Rows are built with add and stored with keep; find returns them
 * only after seal has stamped the file state.
 */
#include "timeline/db/start_rows_seen.hh"

#include <sqlite3.h>

#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {

void StoredRowOffline::add(const SlotRowView& s) {
  if (empty) person = s.assignee_id;
  empty = false;
  if (!s.is_offline()) return;
  std::size_t who = 0;
  while (who < people.size() && people[who] != s.assignee_id) ++who;
  if (who == people.size()) people.emplace_back(s.assignee_id);
  // A start that cannot be parsed counts as 0, so the slot still gets a place.
  const std::int64_t start = parse_iso_ms(s.start_at).value_or(0);
  places.push_back({start, span_end_ms(start, s.duration_ms), who});
}

void StartRowsSeen::keep(std::string_view row_id, StoredRowOffline row) {
  if (dropped_ || sealed_) return;
  rows_.insert_or_assign(std::string(row_id), std::move(row));
}

void StartRowsSeen::drop_all() {
  dropped_ = true;
  rows_.clear();
}

void StartRowsSeen::seal(Connection& conn) {
  if (sealed_) return;
  sealed_ = true;
  sealed_at_ = file_state(conn);
  // Without a readable file state nothing can be trusted later.
  if (sealed_at_.data_version < 0) drop_all();
}

const StoredRowOffline* StartRowsSeen::find(Connection& conn, std::string_view row_id) const {
  if (!sealed_ || dropped_ || rows_.empty()) return nullptr;
  if (!(file_state(conn) == sealed_at_)) return nullptr;
  const auto it = rows_.find(std::string(row_id));
  return it == rows_.end() ? nullptr : &it->second;
}

StartRowsSeen::FileState StartRowsSeen::file_state(Connection& conn) {
  FileState state;
  // Both counters are needed: this one counts the connection's own row changes, which data_version
  // does not show.
  state.own_changes = sqlite3_total_changes64(conn.handle());
  // Moves when another connection commits to the file.
  auto version = conn.query_one("PRAGMA data_version", [](const Statement& row) { return row.integer(0); });
  // On failure it stays -1: seal then drops everything, and find matches nothing.
  if (version.ok()) state.data_version = *version;
  return state;
}

}  // namespace tidemarrow::db
