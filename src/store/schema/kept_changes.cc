#include "store/schema/kept_changes.hh"

#include <array>
#include <string_view>

namespace tidemarrow::db {
namespace {

constexpr std::string_view kCreateLog =
    "CREATE TEMP TABLE IF NOT EXISTS kept_changes (\n"
    "  what TEXT NOT NULL, row_id TEXT NOT NULL, person_id TEXT NOT NULL,\n"
    "  PRIMARY KEY (what, row_id, person_id)) WITHOUT ROWID";

// One trigger per table and kind of write. A slot's old and new places are
// both recorded; the other tables only say that they changed.
constexpr std::string_view kNoteOld =
    "INSERT OR IGNORE INTO kept_changes VALUES ('slot', COALESCE(OLD.row_id, ''), COALESCE(OLD.assignee_id, ''));";
constexpr std::string_view kNoteNew =
    "INSERT OR IGNORE INTO kept_changes VALUES ('slot', COALESCE(NEW.row_id, ''), COALESCE(NEW.assignee_id, ''));";

struct TriggerSpec {
  std::string_view name;
  std::string_view event;
  std::string_view table;
  std::string_view body;
  std::string_view when = {};
};

// A slot that stays in its row and with its person is noted by its old
// place alone: the new one is the same entry. A team-wide change updates
// nearly every slot, each running these triggers; an update that sets
// neither the row nor the person cannot move a slot, and SQLite runs no
// trigger limited to those columns for it (most grouped updates of a save
// set only times and orders).
constexpr std::string_view kPlaceChanged =
    "COALESCE(NEW.row_id, '') IS NOT COALESCE(OLD.row_id, '') OR "
    "COALESCE(NEW.assignee_id, '') IS NOT COALESCE(OLD.assignee_id, '')";

constexpr std::string_view kNotePeople = "INSERT OR IGNORE INTO kept_changes VALUES ('people', '', '');";
constexpr std::string_view kNoteTeams = "INSERT OR IGNORE INTO kept_changes VALUES ('teams', '', '');";
constexpr std::string_view kNoteRows = "INSERT OR IGNORE INTO kept_changes VALUES ('rows', '', '');";
constexpr std::string_view kNoteComments = "INSERT OR IGNORE INTO kept_changes VALUES ('comments', '', '');";

const std::array<TriggerSpec, 16>& triggers() {
  static const std::array<TriggerSpec, 16> specs{{
      {"kept_slots_insert", "INSERT", "slots", kNoteNew},
      {"kept_slots_update_old", "UPDATE", "slots", kNoteOld},
      {"kept_slots_update_new", "UPDATE OF row_id, assignee_id", "slots", kNoteNew, kPlaceChanged},
      {"kept_slots_delete", "DELETE", "slots", kNoteOld},
      {"kept_people_insert", "INSERT", "assignees", kNotePeople},
      {"kept_people_update", "UPDATE", "assignees", kNotePeople},
      {"kept_people_delete", "DELETE", "assignees", kNotePeople},
      {"kept_teams_insert", "INSERT", "teams", kNoteTeams},
      {"kept_teams_update", "UPDATE", "teams", kNoteTeams},
      {"kept_teams_delete", "DELETE", "teams", kNoteTeams},
      {"kept_rows_insert", "INSERT", "person_rows", kNoteRows},
      {"kept_rows_update", "UPDATE", "person_rows", kNoteRows},
      {"kept_rows_delete", "DELETE", "person_rows", kNoteRows},
      {"kept_comments_insert", "INSERT", "comments", kNoteComments},
      {"kept_comments_update", "UPDATE", "comments", kNoteComments},
      {"kept_comments_delete", "DELETE", "comments", kNoteComments},
  }};
  return specs;
}

std::string trigger_sql(const TriggerSpec& t) {
  std::string sql = "CREATE TEMP TRIGGER IF NOT EXISTS ";
  sql += t.name;
  sql += " AFTER ";
  sql += t.event;
  sql += " ON main.";
  sql += t.table;
  if (!t.when.empty()) {
    sql += " WHEN ";
    sql += t.when;
  }
  sql += " BEGIN ";
  sql += t.body;
  sql += " END";
  return sql;
}

}  // namespace

Status install_change_log(Connection& conn) {
  TRY(conn.execute_batch(kCreateLog));
  for (const TriggerSpec& t : triggers()) TRY(conn.execute_batch(trigger_sql(t)));
  return {};
}

Result<bool> change_log_installed(Connection& conn) {
  TRY_ASSIGN(const std::int64_t triggers_found,
             conn.query_one("SELECT count(*) FROM sqlite_temp_master WHERE type = 'trigger' AND name >= 'kept_' "
                            "AND name < 'kept`'",
                            [](const Statement& row) { return row.integer(0); }));
  TRY_ASSIGN(const std::int64_t tables_found,
             conn.query_one("SELECT count(*) FROM sqlite_temp_master WHERE type = 'table' AND name = 'kept_changes'",
                            [](const Statement& row) { return row.integer(0); }));
  return tables_found == 1 && triggers_found == static_cast<std::int64_t>(triggers().size());
}

Status drain_change_log(Connection& conn, KeptChanges& into) {
  TRY_ASSIGN(Statement stmt, conn.prepare_cached("SELECT what, row_id, person_id FROM temp.kept_changes"));
  bool any = false;
  for (;;) {
    TRY_ASSIGN(const bool has_row, stmt.step());
    if (!has_row) break;
    any = true;
    TRY_ASSIGN(const std::string what, stmt.text(0));
    TRY_ASSIGN(std::string row_id, stmt.text(1));
    TRY_ASSIGN(std::string person_id, stmt.text(2));
    if (what == "slot") {
      into.groups.insert(row_id.empty() ? person_id : row_id);
      into.rows.insert(std::move(row_id));
    } else if (what == "people") {
      into.people = true;
    } else if (what == "teams") {
      into.teams = true;
    } else if (what == "rows") {
      into.person_rows = true;
    } else if (what == "comments") {
      into.comments = true;
    }
  }
  if (!any) return {};
  return conn.execute("DELETE FROM temp.kept_changes");
}

Result<FileVersions> read_file_versions(Connection& conn) {
  FileVersions v;
  TRY_ASSIGN(v.data, conn.query_one("PRAGMA data_version", [](const Statement& row) { return row.integer(0); }));
  TRY_ASSIGN(v.schema, conn.query_one("PRAGMA schema_version", [](const Statement& row) { return row.integer(0); }));
  return v;
}

}  // namespace tidemarrow::db
