/*
 * Checks the schema that the catalogue produces by building it in a real SQLite file and reading
 * it back through SQLite's own tables. One hand-written list of columns is the yardstick for two
 * routes: create_current_schema in a single call, and base tables widened column by column with
 * ALTER TABLE. Both must end in the same columns in the same order, so a change to the catalogue
 * needs a matching change in that list. Other tests cover repeated creation and the link from
 * slots to people.
 */
#include "store/schema/schema_tables.hh"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "store/sql/connection.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::db {
namespace {

using testing::TempDir;

// "name TYPE notnull default pk" for every column of a table, from PRAGMA table_info.
std::vector<std::string> columns_of(Connection& conn, std::string_view table) {
  auto stmt = conn.prepare("PRAGMA table_info(" + std::string(table) + ")");
  EXPECT_TRUE(stmt.ok());
  std::vector<std::string> out;
  while (*stmt->step()) {
    // SQLite reports a default as its SQL text, so an empty-string default prints as two quotes
    // while a column with no default prints as "-".
    const std::string dflt = stmt->is_null(4) ? "-" : *stmt->text(4);
    out.push_back(*stmt->text(1) + " " + *stmt->text(2) + " " + std::to_string(*stmt->integer(3)) + " " + dflt + " " +
                  std::to_string(*stmt->integer(5)));
  }
  return out;
}

// The planning database's tables as they must be, written out independently of the catalogue.
const std::map<std::string, std::vector<std::string>>& expected_tables() {
  // The last number is the column's place in the primary key, counted from 1, with 0 for columns
  // outside it; update_reads therefore has 1 and 2 for its two-part key. A TEXT primary key shows
  // notnull 0 unless NOT NULL is declared, as SQLite doesn't imply it. Column order within a table
  // matters, since whole vectors are compared.
  static const std::map<std::string, std::vector<std::string>> tables{
      {"meta", {"key TEXT 0 - 1", "value TEXT 1 - 0"}},
      {"assignees",
       {"id TEXT 0 - 1", "name TEXT 1 - 0", "avatar_color TEXT 1 - 0", "avatar_url TEXT 1 '' 0",
        "sort_order INTEGER 1 - 0", "role TEXT 1 '' 0", "asana_gid TEXT 1 '' 0", "team_id TEXT 1 '' 0",
        "admin INTEGER 1 0 0", "time_zone TEXT 1 '' 0", "day_anchors TEXT 1 '' 0", "lead_id TEXT 1 '' 0",
        "general_admin INTEGER 1 0 0"}},
      {"person_rows", {"id TEXT 0 - 1", "assignee_id TEXT 1 - 0", "sort_order INTEGER 1 - 0"}},
      {"slots",
       {"id TEXT 0 - 1",
        "assignee_id TEXT 1 - 0",
        "sort_order INTEGER 1 - 0",
        "status TEXT 1 - 0",
        "title TEXT 1 - 0",
        "description TEXT 1 '' 0",
        "duration_ms INTEGER 1 - 0",
        "start_at TEXT 1 - 0",
        "end_at TEXT 1 - 0",
        "asana_gid TEXT 1 '' 0",
        "deadline_at TEXT 1 '' 0",
        "asana_path TEXT 1 '' 0",
        "locked INTEGER 1 0 0",
        "asana_modified_at TEXT 1 '' 0",
        "asana_due TEXT 1 '' 0",
        "part_of TEXT 1 '' 0",
        "asana_waiting INTEGER 1 0 0",
        "done_at INTEGER 1 0 0",
        "delta TEXT 1 '' 0",
        "estimate INTEGER 1 0 0",
        "missed INTEGER 1 0 0",
        "due_prev TEXT 1 '' 0",
        "row_id TEXT 1 '' 0"}},
      {"comments",
       {"id TEXT 0 - 1", "slot_id TEXT 1 - 0", "author_id TEXT 1 - 0", "body TEXT 1 - 0", "created_at TEXT 1 - 0",
        "author_name TEXT 1 '' 0"}},
      {"teams", {"id TEXT 0 - 1", "name TEXT 1 - 0", "sort_order INTEGER 1 - 0", "admin_id TEXT 1 '' 0"}},
      {"updates",
       {"id TEXT 0 - 1", "created_at INTEGER 1 - 0", "assignee_id TEXT 1 - 0", "kind TEXT 1 - 0",
        "payload TEXT 1 - 0"}},
      {"update_reads", {"update_id TEXT 1 - 1", "viewer_id TEXT 1 - 2", "read INTEGER 1 0 0", "hidden INTEGER 1 0 0"}},
      {"offline_checks",
       {"row_id TEXT 0 - 1", "mark INTEGER 1 0 0", "day_start TEXT 1 '' 0", "eight_hours TEXT 1 '' 0",
        "eight_hours_person TEXT 1 '' 0"}},
  };
  return tables;
}

std::vector<std::string> user_tables(Connection& conn) {
  // Names aren't filtered, so a table SQLite adds for itself, such as sqlite_sequence, would also
  // appear and fail an exact comparison.
  auto stmt = conn.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  std::vector<std::string> out;
  while (*stmt->step()) out.push_back(*stmt->text(0));
  return out;
}

class SchemaTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Connection::open(dir_ / "s.db", OpenMode::ReadWrite);
    ASSERT_TRUE(opened.ok());
    conn_.emplace(std::move(opened).value());
    // SQLite sets foreign key enforcement per connection and normally starts with it off; the test
    // of a slot with an unknown person depends on it.
    ASSERT_TRUE(conn_->execute_batch("PRAGMA foreign_keys = ON").ok());
  }
  Connection& conn() { return *conn_; }

  // Declared before conn_ so that it is destroyed after it: the connection closes while the
  // directory object still exists.
  TempDir dir_;
  std::optional<Connection> conn_;
};

TEST_F(SchemaTablesTest, CreatesEveryTableWithEveryColumnAndItsIndexes) {
  ASSERT_TRUE(create_current_schema(conn()).ok());
  std::vector<std::string> names;
  for (const auto& [table, columns] : expected_tables()) {
    names.push_back(table);
    EXPECT_EQ(columns_of(conn(), table), columns) << table;
  }
  // The map iterates in key order, which matches the query's ORDER BY name, so names needs no
  // sorting. Equality also catches extra tables, which the loop above can't see.
  EXPECT_EQ(user_tables(conn()), names);
  // Indexes that SQLite makes for primary keys have a NULL sql column, so this keeps only those
  // created by an explicit statement.
  auto stmt = conn().prepare(
      "SELECT tbl_name || ' ' || name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY 1");
  std::vector<std::string> indexes;
  while (*stmt->step()) indexes.push_back(*stmt->text(0));
  EXPECT_EQ(indexes, (std::vector<std::string>{"comments comments_by_slot", "person_rows person_rows_by_person",
                                               "slots slots_by_asana_task", "slots slots_by_row", "slots slots_by_task",
                                               "slots slots_flex_breaks", "slots slots_legacy_status",
                                               "slots slots_locked", "slots slots_mistitled_offline",
                                               "slots slots_offline_by_row", "updates updates_by_time"}));
}

TEST_F(SchemaTablesTest, CreatingAgainChangesNothingAndKeepsTheData) {
  ASSERT_TRUE(create_current_schema(conn()).ok());
  ASSERT_TRUE(conn().execute("INSERT INTO meta (key, value) VALUES ('k', 'v')").ok());
  // The second call runs against a file that already holds the schema and a row; dropping and
  // recreating meta would pass the column checks but lose that row.
  ASSERT_TRUE(create_current_schema(conn()).ok());
  for (const auto& [table, columns] : expected_tables()) EXPECT_EQ(columns_of(conn(), table), columns) << table;
  auto value = conn().query_one("SELECT value FROM meta WHERE key = 'k'", [](const Statement& r) { return r.text(0); });
  EXPECT_EQ(*value, "v");
}

TEST_F(SchemaTablesTest, ASlotMustNameAStoredPerson) {
  ASSERT_TRUE(create_current_schema(conn()).ok());
  // Every NOT NULL column without a default gets a value here, so the missing person is the only
  // constraint left to break.
  EXPECT_EQ(conn()
                .execute("INSERT INTO slots (id, assignee_id, sort_order, status, title, duration_ms, start_at, "
                         "end_at) VALUES ('s', 'nobody', 0, 'pending', 't', 0, '', '')")
                .error_text(),
            "FOREIGN KEY constraint failed");
}

TEST_F(SchemaTablesTest, LaterColumnsReadAsTheirDefaultsOnRowsWrittenBeforeThem) {
  // A file of the oldest kind: only the base columns, then the later ones added as the upgrade adds them.
  for (const TableSpec& table : schema_tables()) {
    ASSERT_TRUE(conn().execute_batch(create_table_sql(table, ColumnSet::Base)).ok()) << table.name;
  }
  // The inserts below name no columns, so their value counts must equal these sizes: nine for
  // slots and five for assignees. The person goes in first because the slot refers to it.
  EXPECT_EQ(columns_of(conn(), "slots").size(), 9u);
  EXPECT_EQ(columns_of(conn(), "assignees").size(), 5u);
  ASSERT_TRUE(conn()
                  .execute_batch("INSERT INTO assignees VALUES ('p', 'P', '#000000', '', 0);"
                                 "INSERT INTO slots VALUES ('s', 'p', 0, 'pending', 't', '', 60000, 'a', 'b')")
                  .ok());
  for (const TableSpec& table : schema_tables()) {
    for (const ColumnSpec& column : table.columns) {
      // ADD COLUMN puts a column at the end of its table, so the final comparison holds only if
      // the catalogue lists later columns after the base ones and in the expected order.
      if (column.in_base) continue;
      EXPECT_GT(column.added_by_step, 0) << column.name;
      ASSERT_TRUE(conn()
                      .execute_batch("ALTER TABLE " + std::string(table.name) + " ADD COLUMN " +
                                     std::string(column.name) + " " + std::string(column.definition))
                      .ok());
    }
  }
  for (const auto& [table, columns] : expected_tables()) EXPECT_EQ(columns_of(conn(), table), columns) << table;
  auto missed = conn().query_one("SELECT missed, row_id FROM slots WHERE id = 's'", [](const Statement& r) {
    return Result<std::string>(std::to_string(*r.integer(0)) + "|" + *r.text(1));
  });
  // The slot was stored before either column existed: missed reads as 0 and row_id as empty text,
  // which leaves nothing after the bar.
  EXPECT_EQ(*missed, "0|");
}

}  // namespace
}  // namespace tidemarrow::db
