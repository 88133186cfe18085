// What an import's fetch starts from: the stamps of the linked tasks, each
// linked person's active and done tasks, and the profiles read recently
// enough. Read under one lock, without a transaction, writing nothing.

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ops/asana/asana_import_db.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/row_readers.hh"
#include "store/sql/row_collect.hh"

namespace tidemarrow::db {
namespace {

struct LinkedTask {
  std::string person_gid;
  std::string task_gid;
  std::string stamp;
};

Result<LinkedTask> linked_task_row(const Statement& row) {
  LinkedTask t;
  TRY_ASSIGN(t.person_gid, row.text(0));
  TRY_ASSIGN(t.task_gid, row.text(1));
  TRY_ASSIGN(t.stamp, row.text(2));
  return t;
}

// Every slot linked to a task and lying with a linked person, with its
// status; both per-person lists come from it.
Result<std::vector<LinkedTask>> linked_tasks_in(Connection& conn, std::string_view statuses_sql) {
  std::string sql =
      "SELECT a.asana_gid, s.asana_gid, s.asana_modified_at FROM slots s JOIN assignees a ON a.id = s.assignee_id\n"
      "                 WHERE s.asana_gid != '' AND a.asana_gid != '' AND s.status ";
  sql += statuses_sql;
  return query_rows(conn, sql, RowPolicy::Stop, linked_task_row);
}

// Appends each task once per person, in the order first met. A per-person
// set keeps that linear in the number of rows, whatever a person holds.
template <class Entry, class Make>
void group_by_person(const std::vector<LinkedTask>& rows, std::map<std::string, std::vector<Entry>>& out, Make make) {
  std::unordered_map<std::string, std::unordered_set<std::string>> seen;
  for (const LinkedTask& t : rows) {
    if (!seen[t.person_gid].insert(t.task_gid).second) continue;
    out[t.person_gid].push_back(make(t));
  }
}

Result<std::set<std::string>> fresh_profiles(Connection& conn, ZonedMs now_ms) {
  TRY_ASSIGN(auto entries,
             query_rows(conn, "SELECT key, value FROM meta WHERE key LIKE 'asana_profile:%'", RowPolicy::Stop,
                        [](const Statement& row) -> Result<std::pair<std::string, std::string>> {
                          TRY_ASSIGN(std::string key, row.text(0));
                          TRY_ASSIGN(std::string value, row.text(1));
                          return std::pair(std::move(key), std::move(value));
                        }));
  std::set<std::string> fresh;
  const std::string_view prefix = meta_key::kAsanaProfilePrefix;
  for (const auto& [key, value] : entries) {
    // LIKE ignores letter case; only keys this system wrote count.
    if (std::string_view(key).substr(0, prefix.size()) != prefix) continue;
    const std::int64_t stamped = parse_meta_integer(value).value_or(0);
    // A stamp from the future counts as fresh. The age is taken in 128 bits:
    // a stored value far below zero must not wrap round into "young".
    const __int128 age = static_cast<__int128>(now_ms.ms()) - stamped;
    if (age < kAsanaProfileMaxAgeMs) fresh.insert(key.substr(prefix.size()));
  }
  return fresh;
}

Result<ImportBaselines> read_baselines(Connection& conn, ZonedMs now_ms) {
  ImportBaselines b;
  TRY_ASSIGN(b.modified_by_gid, asana_change_stamps(conn));
  TRY_ASSIGN(const auto active, linked_tasks_in(conn, "IN ('pending', 'return', 'started')"));
  group_by_person(active, b.active_by_person, [](const LinkedTask& t) { return t.task_gid; });
  TRY_ASSIGN(const auto done, linked_tasks_in(conn, "= 'done'"));
  group_by_person(done, b.done_by_person, [](const LinkedTask& t) { return std::pair(t.task_gid, t.stamp); });
  TRY_ASSIGN(b.fresh_profiles, fresh_profiles(conn, now_ms));
  return b;
}

}  // namespace

Result<ImportBaselines> read_import_baselines(DbState& state, ZonedMs now_ms) {
  return run_locked(state, [&](Connection& conn) { return read_baselines(conn, now_ms); });
}

}  // namespace tidemarrow::db
