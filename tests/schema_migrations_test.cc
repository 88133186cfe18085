#include "store/upgrade/schema_migrations.hh"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "readmodel/db_state.hh"
#include "store/meta.hh"
#include "store/schema/offline_checks.hh"
#include "store/schema/schema_columns.hh"
#include "store/schema/schema_indexes.hh"
#include "store/schema/schema_tables.hh"
#include "store/upgrade/feed_and_people_upkeep.hh"
#include "support/scan_recorder.hh"
#include "support/temp_dir.hh"
#include "support/test_calendar.hh"

namespace tidemarrow::db {
namespace {

using testing::TempDir;

// 2026-03-05T15:30:00.000Z
constexpr std::int64_t kUtcNow = 1'772'724'600'000;

// An opened file with no tables at all, as a new file is before its first
// schema step.
class SchemaTest : public ::testing::Test {
 protected:
  // The order matters: the file must be open before it can be locked, and conn() works only while
  // lock_ is held. A derived fixture can therefore run SQL in its own constructor, since this one
  // has finished by then.
  SchemaTest() {
    state_ = DbState::open(dir_ / "tidemarrow.db").value();
    lock_ = std::make_unique<DbState::Lock>(state_->lock());
    // Durability is not under test; each step commits by itself, and
    // syncing every commit would only slow the suite down.
    EXPECT_TRUE(conn().execute_batch("PRAGMA synchronous = OFF").ok());
    // Both clocks are fixed, so every date derived from them is the same on each run. The app's
    // clock is set one hour ahead of UTC, so code that reads the wrong one of the two gets a
    // different time.
    options_.clocks.utc = [] { return UtcMs(kUtcNow); };
    options_.clocks.app_now = [] { return ZonedMs(kUtcNow + 3'600'000); };
    // Stands in for the real re-layout: it moves no slot, counts its calls and returns
    // relayout_result_ as it is at the time of the call, so a test can still set the result after
    // construction.
    options_.relayout = [this](Connection&) {
      ++relayouts_;
      return relayout_result_;
    };
  }

  // The reference is valid only as long as lock_ lives.
  Connection& conn() { return lock_->conn(); }

  // Runs a batch of one or more statements. ASSERT_TRUE returns only from this helper, so after a
  // failure the calling test is marked failed but goes on.
  void must(std::string_view sql) { ASSERT_TRUE(conn().execute_batch(sql).ok()) << sql; }

  // Passes the same options_ and err_ every time, so what is written to err_ adds up over several
  // calls within a test.
  Status ensure() { return ensure_schema(conn(), err_, options_); }

  // Gives one string per result row with the columns joined by '|'. An empty text leaves an empty
  // part: 'p1', '' and 0 become "p1||0". SQL that can't be prepared fails the test and gives no
  // rows.
  std::vector<std::string> texts(std::string_view sql) {
    std::vector<std::string> out;
    auto stmt = conn().prepare(sql);
    EXPECT_TRUE(stmt.ok()) << sql << ": " << (stmt.ok() ? "" : stmt.error_text());
    if (!stmt.ok()) return out;
    while (*stmt->step()) {
      std::string line;
      for (int i = 0; i < stmt->column_count(); ++i) {
        if (i > 0) line += '|';
        // A column that can't be read as text is read as an integer instead, so callers can mix
        // both kinds in one query without naming the types.
        auto text = stmt->text(i);
        line += text.ok() ? *text : std::to_string(*stmt->integer(i));
      }
      out.push_back(line);
    }
    return out;
  }

  // The "<absent>" fallback keeps a missing key apart from a key stored with an empty value.
  std::string meta(std::string_view key) { return read_meta_value(conn(), key).value().value_or("<absent>"); }

  // The schema's own indexes (not those of the primary keys), by name.
  std::vector<std::string> schema_index_names() {
    return texts("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_autoindex_%' "
                 "ORDER BY name");
  }
  static std::vector<std::string> expected_index_names() {
    std::vector<std::string> names;
    // Taken from the schema's own specs, so an index added there is expected here without a change
    // to the tests.
    for (const IndexSpec& index : schema_indexes()) names.emplace_back(index.name);
    // The query above returns names in byte order, and std::sort on strings gives the same order,
    // so the two lists can be compared directly.
    std::sort(names.begin(), names.end());
    return names;
  }
  // The query plan's lines (unbound values are NULL; the plan is the same).
  std::string plan_of(std::string_view sql) {
    // SQLite only plans the statement here and does not run it, so even the DELETE and UPDATE
    // lookups leave the data alone. Column 3 of each plan row, read below, holds the readable
    // text.
    auto stmt = conn().prepare("EXPLAIN QUERY PLAN " + std::string(sql));
    EXPECT_TRUE(stmt.ok()) << sql;
    if (!stmt.ok()) return {};
    std::string plan;
    while (*stmt->step()) plan += *stmt->text(3) + "\n";
    return plan;
  }

  std::set<std::string> columns_of(std::string_view table) {
    auto stmt = conn().prepare("PRAGMA table_info(" + std::string(table) + ")").value();
    auto names = query_text_column(stmt, 1);
    return {names.begin(), names.end()};
  }

  // Every row of every table, for comparing two states of the file.
  std::vector<std::string> dump() {
    std::vector<std::string> out;
    for (const TableSpec& table : schema_tables()) {
      // SELECT * without an order promises no sequence of rows. Sorting by the first two columns
      // keeps two dumps comparable, also for tables whose first column alone does not tell rows
      // apart.
      for (std::string& line : texts("SELECT * FROM " + std::string(table.name) + " ORDER BY 1, 2")) {
        out.push_back(std::string(table.name) + ": " + line);
      }
    }
    return out;
  }

  // Members are destroyed from the bottom up, so the lock is released before the database state
  // goes, and the directory is removed last. Keep these three in this order.
  TempDir dir_;
  std::shared_ptr<DbState> state_;
  std::unique_ptr<DbState::Lock> lock_;
  std::ostringstream err_;
  SchemaOptions options_;
  int relayouts_ = 0;
  Status relayout_result_;
};

// Comparing whole sets catches a column too many as well as one missing. The index list is
// compared the same way, so a leftover index fails too.
TEST_F(SchemaTest, NewFileGetsEveryTableAndColumnOfTheCurrentSchema) {
  ASSERT_TRUE(ensure().ok());
  for (const TableSpec& table : schema_tables()) {
    std::set<std::string> expected;
    for (const ColumnSpec& column : table.columns) expected.insert(std::string(column.name));
    EXPECT_EQ(columns_of(table.name), expected) << table.name;
  }
  EXPECT_EQ(schema_index_names(), expected_index_names());
}

TEST_F(SchemaTest, NewFileGetsTheSeededPeopleTheirRowsAnAnchorAndItsFlags) {
  ASSERT_TRUE(ensure().ok());
  // The rows come back by sort_order, not by id, which is why assignee-3 at position 1 stands
  // before assignee-2 at position 2. Of the last eight values, only sort_order, admin and
  // general_admin are numbers; the others start empty.
  EXPECT_EQ(texts("SELECT id, name, role, avatar_color, avatar_url, sort_order, asana_gid, team_id, admin, "
                  "time_zone, day_anchors, lead_id, general_admin FROM assignees ORDER BY sort_order"),
            (std::vector<std::string>{
                "assignee-1|Ana|Design|#0ea5e9|/avatars/ana.jpg|0|||0||||1",
                "assignee-3|Bruno|Front-End|#3b82f6|/avatars/bruno.jpg|1|||0||||0",
                "assignee-2|Carla|Back-End|#64748b|/avatars/carla.jpg|2|||0||||0",
            }));
  // Each seeded person gets exactly one row, whose id is "row-" followed by the person's id.
  EXPECT_EQ(texts("SELECT id, assignee_id, sort_order FROM person_rows ORDER BY id"),
            (std::vector<std::string>{"row-assignee-1|assignee-1|0", "row-assignee-2|assignee-2|0",
                                      "row-assignee-3|assignee-3|0"}));
  // The fixed clock reads 5 March 15:30 UTC; the start of that day less four days is 1 March.
  EXPECT_EQ(meta("anchor_start"), "2026-03-01T00:00:00.000Z");
  EXPECT_EQ(meta("schema_version"), "1");
  EXPECT_EQ(meta("day_hours"), "24");
  // Each one-time step is marked done, matched or not. The general admin is
  // chosen after the seeding, so the first seeded person is it.
  for (std::string_view flag :
       {"general_admin_set", "department_admin_field", "asana_roles_cleared", "delta_kinds_1", "repair_1004"}) {
    EXPECT_TRUE(meta_flag_is_set(conn(), flag).value()) << flag;
  }
  // Nothing may be printed for a new file, not even a skipped layout.
  EXPECT_EQ(err_.str(), "");
}

TEST_F(SchemaTest, TheGeneralAdminPatternIsASettingAndTheChoiceIsMadeOncePerFile) {
  // The underscore matches exactly one character, as in SQL LIKE, so "Carl_" picks "Carla" and not
  // the first seeded person.
  options_.general_admin_pattern = "Carl_";
  ASSERT_TRUE(ensure().ok());
  EXPECT_EQ(texts("SELECT id FROM assignees WHERE general_admin = 1"), std::vector<std::string>{"assignee-2"});
  // Another pattern on a later open changes nothing: the flag is set.
  options_.general_admin_pattern = "Bruno";
  ASSERT_TRUE(ensure().ok());
  EXPECT_EQ(texts("SELECT id FROM assignees WHERE general_admin = 1"), std::vector<std::string>{"assignee-2"});
}

// Guards the order of the steps from the other side: the seeding still adds Ana, whom the default
// pattern would match, but the flag already in the file keeps the choice from running again.
TEST_F(SchemaTest, AFileWhereTheChoiceAlreadyRanKeepsIt) {
  // As a file of an earlier version: the step ran before the seeding and
  // matched nobody, but set its flag.
  must("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
       "INSERT INTO meta VALUES ('general_admin_set', '1');");
  ASSERT_TRUE(ensure().ok());
  EXPECT_EQ(texts("SELECT COUNT(*) FROM assignees WHERE general_admin = 1"), std::vector<std::string>{"0"});
}

TEST_F(SchemaTest, OpeningTwiceChangesNothing) {
  ASSERT_TRUE(ensure().ok());
  // The dump covers the rows of every table, including the flags in meta, so a one-time step that
  // ran again and changed any value would show up. Indexes and triggers are not part of it.
  const std::vector<std::string> first = dump();
  ASSERT_TRUE(ensure().ok());
  EXPECT_EQ(dump(), first);
}

TEST_F(SchemaTest, AFileMadeBeforeTheIndexesGainsThemKeepsItsDataAndItsLookupsUseThem) {
  // The tables as the release before the indexes made them: every column,
  // only the primary keys.
  for (const TableSpec& table : schema_tables()) must(create_table_sql(table, ColumnSet::All));
  must("INSERT INTO assignees (id, name, avatar_color, sort_order) VALUES ('p1', 'Pia', '#111111', 0);"
       "INSERT INTO person_rows VALUES ('row-p1', 'p1', 0);"
       "INSERT INTO slots (id, assignee_id, row_id, sort_order, status, title, duration_ms, start_at, end_at)"
       " VALUES ('s1', 'p1', 'row-p1', 0, 'done', 'Task', 3600000, '2026-03-02T09:00:00.000Z',"
       " '2026-03-02T10:00:00.000Z');"
       "INSERT INTO comments (id, slot_id, author_id, body, created_at) VALUES ('c1', 's1', 'p1', 'Note', 'x');");
  // Confirms the starting point: without it, the test would also pass if create_table_sql made the
  // indexes itself.
  ASSERT_EQ(schema_index_names(), std::vector<std::string>{});

  ASSERT_TRUE(ensure().ok()) << err_.str();
  EXPECT_EQ(schema_index_names(), expected_index_names());
  // Adding the indexes must not rebuild or repair away existing rows: the slot keeps its row and
  // status, and its comment survives because the slot has no asana_gid.
  EXPECT_EQ(texts("SELECT id, row_id, status FROM slots WHERE assignee_id = 'p1'"),
            std::vector<std::string>{"s1|row-p1|done"});
  EXPECT_EQ(texts("SELECT id, slot_id, body FROM comments"), std::vector<std::string>{"c1|s1|Note"});

  // A lookup of the program's own that each index is there for.
  const struct {
    // The text has to stay in step with the program's query, since SQLite picks an index by the
    // exact conditions and ordering. A partial index, for example, is used only if the query's
    // WHERE implies the index's own.
    std::string_view sql;
    std::string_view index;
  } lookups[] = {
      {"SELECT * FROM slots WHERE row_id = ?1 ORDER BY sort_order", "slots_by_row"},
      {"SELECT * FROM slots WHERE (id = ?1 OR part_of = ?1) ORDER BY start_at", "slots_by_task"},
      {"SELECT s.id, a.asana_gid FROM slots s JOIN assignees a ON a.id = s.assignee_id WHERE s.asana_gid = ?1 AND "
       "s.status IN ('pending', 'return', 'started')",
       "slots_by_asana_task"},
      {"DELETE FROM comments WHERE slot_id = ?1", "comments_by_slot"},
      {"DELETE FROM updates WHERE created_at < ?1", "updates_by_time"},
      {"SELECT id FROM person_rows WHERE assignee_id = ?1 ORDER BY sort_order", "person_rows_by_person"},
      // The rows the checks at every start go through, from the index alone.
      {"SELECT DISTINCT row_id, assignee_id FROM slots WHERE delta != '' AND row_id != ''", "slots_offline_by_row"},
      {"SELECT DISTINCT row_id FROM slots WHERE delta != '' AND row_id != ''", "slots_offline_by_row"},
      // The repair keeps its own, smaller index.
      {"UPDATE slots SET title = 'Offline' WHERE delta != '' AND title != 'Offline'", "slots_mistitled_offline"},
  };
  for (const auto& lookup : lookups) {
    const std::string plan = plan_of(lookup.sql);
    // The search text "INDEX name" fits both "USING INDEX name" and "USING COVERING INDEX name",
    // so either form passes here; the loop below asks for the covering one.
    EXPECT_NE(plan.find("INDEX " + std::string(lookup.index)), std::string::npos) << lookup.sql << "\n" << plan;
  }
  // The Offline rows are read from that index without the table.
  for (std::string_view sql : {"SELECT DISTINCT row_id, assignee_id FROM slots WHERE delta != '' AND row_id != ''",
                               "SELECT DISTINCT row_id FROM slots WHERE delta != '' AND row_id != ''"}) {
    // Covering means the index holds every column the query reads. Selecting one more column that
    // is not in it would send SQLite back to the table for each row and fail this check.
    EXPECT_NE(plan_of(sql).find("COVERING INDEX slots_offline_by_row"), std::string::npos) << sql;
  }
}

// What a release before the rows' marks remembered of the rows in `meta` is
// dropped when the file gains the marks; the triggers come with the table.
TEST_F(SchemaTest, AFileMadeBeforeTheRowMarksGainsThemAndDropsTheOldMemos) {
  // The older state is made backwards: a full schema first, then the triggers and the marks' table
  // are taken away and the old meta keys put in.
  ASSERT_TRUE(ensure().ok()) << err_.str();
  for (const TriggerText& t : row_mark_triggers()) must("DROP TRIGGER " + t.name);
  must("DROP TABLE offline_checks;"
       "INSERT INTO meta VALUES ('offline_checked:row-assignee-1', 'ab'), ('offline_checked:row-assignee-2', 'cd');");
  // Proves that dropping row_mark_triggers() removed every trigger, so those counted after the
  // next ensure() were made by it.
  ASSERT_EQ(texts("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), std::vector<std::string>{"0"});
  ASSERT_TRUE(ensure().ok()) << err_.str();
  // The prefix 'offline_checked:' is 16 characters long, hence substr(key, 1, 16). LIKE would
  // treat the underscore as a wildcard. The trigger names below are compared over 15 characters
  // for the same reason.
  EXPECT_EQ(texts("SELECT COUNT(*) FROM meta WHERE substr(key, 1, 16) = 'offline_checked:'"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(texts("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'slots' AND "
                  "substr(name, 1, 15) = 'offline_checks_'"),
            std::vector<std::string>{"4"});
  // Shows that the triggers fire and do not merely exist: one inserted slot leaves its row with
  // mark 1.
  must("INSERT INTO slots (id, assignee_id, row_id, sort_order, status, title, duration_ms, start_at, end_at)"
       " VALUES ('s1', 'assignee-1', 'row-assignee-1', 0, 'done', 'Task', 3600000, '', '')");
  EXPECT_EQ(texts("SELECT mark FROM offline_checks WHERE row_id = 'row-assignee-1'"), std::vector<std::string>{"1"});
}

TEST_F(SchemaTest, OnAFileInShapeNoStatementOfTheSchemaStepReadsEverySlot) {
  ASSERT_TRUE(ensure().ok()) << err_.str();
  // A plan in shape: tasks, some locked, Offline slots, an Asana-linked
  // task, a comment.
  constexpr int kSlots = 400;
  // Of the 400 slots, the 200 odd ones are Offline, 8 are locked (0, 50, up to 350, all even and
  // so tasks) and 58 carry an asana_gid (every seventh, from 0 to 399). The Offline slots already
  // have the right title, so there is nothing to rename.
  for (int i = 0; i < kSlots; ++i) {
    const std::string id = "s" + std::to_string(i);
    const bool offline = i % 2 == 1;
    ASSERT_TRUE(conn()
                    .execute("INSERT INTO slots (id, assignee_id, row_id, sort_order, status, title, duration_ms, "
                             "start_at, end_at, locked, delta, asana_gid) VALUES (?1, 'assignee-1', 'row-assignee-1', "
                             "?2, ?3, ?4, 60000, '2026-03-05T09:00:00.000Z', '2026-03-05T09:01:00.000Z', ?5, ?6, ?7)",
                             id, i, offline ? "blocked" : "pending", offline ? "Offline" : "Task", i % 50 == 0 ? 1 : 0,
                             offline ? "lunch" : "", i % 7 == 0 ? "42" : "")
                    .ok());
  }
  must("INSERT INTO comments (id, slot_id, author_id, body, created_at) VALUES ('c1', 's0', 'assignee-1', 'x', 'y')");
  // This run comes before the measured one so that any work caused by the fresh inserts is done;
  // the recorder then sees the cost of opening a file that needs nothing.
  ASSERT_TRUE(ensure().ok()) << err_.str();

  std::vector<std::pair<std::string, int>> runs;
  {
    // The recorder lives only in this block and its results are copied out, because the loop below
    // prepares statements of its own through plan_of() when it builds a failure message.
    const testing::ScanRecorder recorder(conn().handle());
    ASSERT_TRUE(ensure().ok()) << err_.str();
    runs = recorder.runs();
  }
  int slot_statements = 0;
  for (const auto& [sql, steps] : runs) {
    // With 400 slots the limit is 100 steps per statement, so a full pass over the table fails by
    // a wide margin. A repair added to the schema step needs an index that leads it straight to
    // the rows it has to change.
    if (sql.find("slots") != std::string::npos) ++slot_statements;
    // The small tables (people, rows, settings, comments) may be read
    // whole; no statement steps through anything near every slot.
    EXPECT_LT(steps, kSlots / 4) << sql << "\n" << plan_of(sql);
  }
  // Without this the loop would pass on an empty recording. More than five recorded statements
  // must name slots.
  EXPECT_GT(slot_statements, 5);
}

// The first ensure() sets the one-time flags, and the broken rows come only after it. Whatever is
// mended by the second call is therefore a repair made at every open, and it must still find its
// rows with the indexes in place.
TEST_F(SchemaTest, RowsNeedingARepairAfterTheIndexesExistAreStillRepairedAtTheNextOpen) {
  ASSERT_TRUE(ensure().ok()) << err_.str();
  // Each row carries one thing to mend or to leave alone. 'head' is locked but has a later piece
  // through part_of, so it loses its lock; 'kept-lock' has no piece and keeps it. 'lunch' is
  // Offline by its delta and must get that title, while 'flex' has no delta and becomes "Break".
  must("INSERT INTO slots (id, assignee_id, row_id, sort_order, status, title, duration_ms, start_at, end_at, locked,"
       " part_of, delta, asana_gid) VALUES"
       " ('flex', 'assignee-1', 'row-assignee-1', 0, 'blocked', 'Flex-Break', 1800000, '2026-03-05T10:00:00.000Z',"
       " '2026-03-05T10:30:00.000Z', 0, '', '', ''),"
       " ('head', 'assignee-1', 'row-assignee-1', 1, 'pending', 'Task', 3600000, '2026-03-05T11:00:00.000Z',"
       " '2026-03-05T12:00:00.000Z', 1, '', '', ''),"
       " ('piece', 'assignee-1', 'row-assignee-1', 2, 'pending', 'Task', 3600000, '2026-03-06T11:00:00.000Z',"
       " '2026-03-06T12:00:00.000Z', 0, 'head', '', ''),"
       " ('kept-lock', 'assignee-1', 'row-assignee-1', 3, 'pending', 'Alone', 3600000, '2026-03-06T13:00:00.000Z',"
       " '2026-03-06T14:00:00.000Z', 1, '', '', ''),"
       " ('lunch', 'assignee-1', 'row-assignee-1', 4, 'blocked', 'Delta', 1800000, '2026-03-06T10:00:00.000Z',"
       " '2026-03-06T10:30:00.000Z', 0, '', 'lunch', ''),"
       " ('old-done', 'assignee-1', 'row-assignee-1', 5, 'submitted', 'Task', 3600000, '2026-03-02T09:00:00.000Z',"
       " '2026-03-02T10:00:00.000Z', 0, '', '', ''),"
       " ('old-warn', 'assignee-1', 'row-assignee-1', 6, 'warning', 'Task', 3600000, '2026-03-02T11:00:00.000Z',"
       " '2026-03-02T12:00:00.000Z', 0, '', '', ''),"
       " ('reserved', 'assignee-1', 'row-assignee-1', 7, 'reserved', 'Reserved', 3600000, '2026-03-02T13:00:00.000Z',"
       " '2026-03-02T14:00:00.000Z', 0, '', '', ''),"
       " ('linked', 'assignee-1', 'row-assignee-1', 8, 'pending', 'Task', 3600000, '2026-03-07T09:00:00.000Z',"
       " '2026-03-07T10:00:00.000Z', 0, '', '', '42');"
       "INSERT INTO comments (id, slot_id, author_id, body, created_at) VALUES"
       " ('c-local', 'head', 'assignee-1', 'x', 'y'), ('c-linked', 'linked', 'assignee-1', 'x', 'y');");
  ASSERT_TRUE(ensure().ok()) << err_.str();
  // The old statuses change too: submitted becomes done and warning becomes started. A reserved
  // slot titled "Reserved" keeps its status and gets only a new title.
  EXPECT_EQ(texts("SELECT id, status, title, locked FROM slots ORDER BY sort_order"),
            (std::vector<std::string>{"flex|blocked|Break|0", "head|pending|Task|0", "piece|pending|Task|0",
                                      "kept-lock|pending|Alone|1", "lunch|blocked|Offline|0", "old-done|done|Task|0",
                                      "old-warn|started|Task|0", "reserved|reserved|Free description|0",
                                      "linked|pending|Task|0"}));
  // The comment on 'linked' goes because that slot has an asana_gid; the one on 'head' stays.
  EXPECT_EQ(texts("SELECT id FROM comments"), std::vector<std::string>{"c-local"});
}

TEST_F(SchemaTest, NewAnchorIsUtcMidnightFourDaysBack) {
  // The time is cut down to the start of its UTC day before four days are taken off. So 15:30 and
  // 00:00 on 5 March give the same anchor, while one millisecond before midnight still counts as 4
  // March and gives 28 February.
  EXPECT_EQ(new_anchor_start(UtcMs(kUtcNow)), "2026-03-01T00:00:00.000Z");
  EXPECT_EQ(new_anchor_start(UtcMs(1'772'668'800'000)), "2026-03-01T00:00:00.000Z");  // exactly midnight
  EXPECT_EQ(new_anchor_start(UtcMs(1'772'668'799'999)), "2026-02-28T00:00:00.000Z");  // a millisecond before it
}

// An old file: the base tables only, and `assignees` from before
// `avatar_url`.
class OldSchemaTest : public SchemaTest {
 protected:
  // Runs on the still empty file after the base constructor. It leaves out the person's row, the
  // indexes and anchor_start on purpose, so that ensure() has to supply them. The day_hours entry
  // keeps the day-length migration from adding a re-layout of its own to the count.
  OldSchemaTest() {
    must(
        "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "CREATE TABLE assignees (id TEXT PRIMARY KEY, name TEXT NOT NULL, avatar_color TEXT NOT NULL,"
        " sort_order INTEGER NOT NULL);"
        "CREATE TABLE person_rows (id TEXT PRIMARY KEY, assignee_id TEXT NOT NULL, sort_order INTEGER NOT NULL);"
        "CREATE TABLE slots (id TEXT PRIMARY KEY, assignee_id TEXT NOT NULL, sort_order INTEGER NOT NULL,"
        " status TEXT NOT NULL, title TEXT NOT NULL, description TEXT NOT NULL DEFAULT '',"
        " duration_ms INTEGER NOT NULL, start_at TEXT NOT NULL, end_at TEXT NOT NULL,"
        " FOREIGN KEY (assignee_id) REFERENCES assignees(id));"
        "CREATE TABLE comments (id TEXT PRIMARY KEY, slot_id TEXT NOT NULL, author_id TEXT NOT NULL,"
        " body TEXT NOT NULL, created_at TEXT NOT NULL);"
        // The times already follow the current day model.
        "INSERT INTO meta VALUES ('day_hours', '24');"
        "INSERT INTO assignees VALUES ('p1', 'Pia', '#111111', 0);");
  }

  // Names only columns the old table has, so it works before ensure() has run. Every slot gets the
  // same hour, 09:00 to 10:00, and the same sort_order, so two added slots overlap.
  void add_slot(std::string_view id, std::string_view status, std::string_view title = "Task") {
    ASSERT_TRUE(conn()
                    .execute("INSERT INTO slots (id, assignee_id, sort_order, status, title, duration_ms, start_at, "
                             "end_at) VALUES (?1, 'p1', 0, ?2, ?3, 3600000, '2026-03-02T09:00:00.000Z', "
                             "'2026-03-02T10:00:00.000Z')",
                             id, status, title)
                    .ok());
  }
};

TEST_F(OldSchemaTest, MissingColumnsAreAddedWithTheirDefaults) {
  add_slot("s1", "pending");
  ASSERT_TRUE(ensure().ok()) << err_.str();
  for (const TableSpec& table : schema_tables()) {
    for (const ColumnSpec& column : table.columns) {
      EXPECT_TRUE(column_exists(conn(), table.name, column.name).value()) << table.name << "." << column.name;
    }
  }
  // An added text column is empty and an added number is 0 for the person who was there before.
  // Pia does not match the default pattern for the general admin either, so that column stays 0.
  EXPECT_EQ(texts("SELECT avatar_url, role, team_id, admin, general_admin FROM assignees WHERE id = 'p1'"),
            std::vector<std::string>{"|||0|0"});
  // row_id is the exception to plain defaults: after the column is added, the slot is put on the
  // row made for its person, here "row-p1". An empty row_id would leave it on no row.
  EXPECT_EQ(texts("SELECT row_id, locked, missed, delta, done_at FROM slots"),
            std::vector<std::string>{"row-p1|0|0||0"});
  EXPECT_EQ(schema_index_names(), expected_index_names());
}

// The spelling decides: "canceled" with one l is an old status and becomes blocked, while
// "cancelled" is a current one and stays. A reserved slot gets "Free description" only if its
// title is empty or "Reserved"; "Workshop" was typed by someone and is kept.
TEST_F(OldSchemaTest, LegacyStatusesAreRenamed) {
  add_slot("a", "submitted");
  add_slot("b", "finished");
  add_slot("c", "warning");
  add_slot("d", "canceled");
  add_slot("e", "cancelled");
  add_slot("f", "reserved", "Reserved");
  add_slot("g", "reserved", "");
  add_slot("h", "reserved", "Workshop");
  ASSERT_TRUE(ensure().ok());
  EXPECT_EQ(texts("SELECT id, status, title FROM slots ORDER BY id"),
            (std::vector<std::string>{"a|done|Task", "b|done|Task", "c|started|Task", "d|blocked|Task",
                                      "e|cancelled|Task", "f|reserved|Free description",
                                      "g|reserved|Free description", "h|reserved|Workshop"}));
}

TEST_F(OldSchemaTest, ExtraRowsOfAPersonAreMergedIntoTheFirst) {
  // 'second' is inserted before 'first' but has the higher sort_order, so the row that stays is
  // chosen by position and not by insertion. The old table has no row_id, so it is added by hand
  // to let slots point at either row.
  must(
      "INSERT INTO person_rows VALUES ('second', 'p1', 1), ('first', 'p1', 0);"
      "ALTER TABLE slots ADD COLUMN row_id TEXT NOT NULL DEFAULT '';");
  add_slot("on-first", "pending");
  add_slot("on-second", "pending");
  // Keeps the empty default for row_id and must end up on the remaining row like the slot moved
  // from 'second'.
  add_slot("on-none", "pending");
  must("UPDATE slots SET row_id = 'first' WHERE id = 'on-first'; UPDATE slots SET row_id = 'second' WHERE id = "
       "'on-second';");
  ASSERT_TRUE(ensure().ok());
  EXPECT_EQ(texts("SELECT id FROM person_rows WHERE assignee_id = 'p1'"), std::vector<std::string>{"first"});
  EXPECT_EQ(texts("SELECT id, row_id FROM slots ORDER BY id"),
            (std::vector<std::string>{"on-first|first", "on-none|first", "on-second|first"}));
}

// The file has a slot but no stored anchor. The new anchor moves the start of the timeline, so the
// slots have to be laid out again, and only then.
TEST_F(OldSchemaTest, DefaultAnchorWithSlotsIsReplacedAndTheTimelineReLaidOnce) {
  add_slot("s1", "pending");
  ASSERT_TRUE(ensure().ok());
  EXPECT_EQ(meta("anchor_start"), "2026-03-01T00:00:00.000Z");
  // Once after the 24-hour change would be the day-length migration's; this
  // file is past it, so the one re-layout is the anchor's.
  EXPECT_EQ(relayouts_, 1);

  ASSERT_TRUE(ensure().ok());
  EXPECT_EQ(relayouts_, 1) << "a stored anchor other than the default is never re-laid";
}

// An empty function makes the schema step fall back to the engine, so slots really move here. The
// last query counts each pair once through a.id < b.id and compares the times as text, which works
// because they share one fixed-width format. Slots that only touch do not count as overlapping.
TEST_F(OldSchemaTest, EngineReLaysAnOldTimelineOnOpen) {
  add_slot("s1", "pending");
  add_slot("s2", "pending");
  options_.relayout = {};  // the engine's own re-layout
  ASSERT_TRUE(ensure().ok());
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(texts("SELECT id, row_id FROM slots ORDER BY id"), (std::vector<std::string>{"s1|row-p1", "s2|row-p1"}));
  // The two overlapping hours no longer overlap.
  EXPECT_EQ(texts("SELECT COUNT(*) FROM slots a JOIN slots b ON a.id < b.id WHERE a.start_at < b.end_at AND "
                  "b.start_at < a.end_at"),
            std::vector<std::string>{"0"});
}

// A layout that can't be made must not keep the file from opening: ensure() still succeeds, the
// reason goes to err_ on one line, and the anchor already written is not taken back.
TEST_F(OldSchemaTest, FailedReLayoutOnOpenIsPrintedAndTheNewAnchorStays) {
  add_slot("s1", "pending");
  relayout_result_ = make_error("Can't place it there — it would overlap");
  ASSERT_TRUE(ensure().ok());
  EXPECT_EQ(err_.str(), "layout on open skipped: Can't place it there — it would overlap\n");
  EXPECT_EQ(meta("anchor_start"), "2026-03-01T00:00:00.000Z");
}

TEST_F(OldSchemaTest, StoredAnchorOfATimelineWithSlotsIsKept) {
  add_slot("s1", "pending");
  // An anchor four months before the fixed clock is old but was stored on purpose, so its age
  // alone is no ground for replacing it or for moving slots.
  must("INSERT INTO meta VALUES ('anchor_start', '2025-11-03T00:00:00.000Z');");
  ASSERT_TRUE(ensure().ok());
  EXPECT_EQ(meta("anchor_start"), "2025-11-03T00:00:00.000Z");
  EXPECT_EQ(relayouts_, 0);
}

TEST_F(OldSchemaTest, ClearedTimelineWithoutSlotsKeepsItsAnchor) {
  // There are no slots here, but slots_cleared tells that the timeline was emptied and not just
  // created, so its anchor counts as chosen and stays.
  must("INSERT INTO meta VALUES ('anchor_start', '2025-11-03T00:00:00.000Z'), ('slots_cleared', '1');");
  ASSERT_TRUE(ensure().ok());
  EXPECT_EQ(meta("anchor_start"), "2025-11-03T00:00:00.000Z");
}

// The columns and the teams table are added by hand because the steps need values in them before
// the first ensure(). 'later-ana' is inserted first but stands at position 5, and 'first-ana' at
// position 1, so the order of insertion can't decide.
TEST_F(OldSchemaTest, OneTimePeopleStepsRunOnceEach) {
  must(
      "ALTER TABLE assignees ADD COLUMN role TEXT NOT NULL DEFAULT '';"
      "ALTER TABLE assignees ADD COLUMN asana_gid TEXT NOT NULL DEFAULT '';"
      "ALTER TABLE assignees ADD COLUMN team_id TEXT NOT NULL DEFAULT '';"
      "ALTER TABLE assignees ADD COLUMN admin INTEGER NOT NULL DEFAULT 0;"
      "ALTER TABLE assignees ADD COLUMN lead_id TEXT NOT NULL DEFAULT '';"
      "CREATE TABLE teams (id TEXT PRIMARY KEY, name TEXT NOT NULL, sort_order INTEGER NOT NULL,"
      " admin_id TEXT NOT NULL DEFAULT '');"
      "INSERT INTO teams VALUES ('t1', 'Design', 0, '');"
      "INSERT INTO assignees (id, name, avatar_color, sort_order, role, asana_gid, team_id, admin, lead_id) VALUES"
      " ('later-ana', 'Ana Ruiz', '#1', 5, '', '', '', 0, ''),"
      " ('first-ana', 'ana Diaz', '#1', 1, 'Asana', 'g1', 't1', 1, ''),"
      " ('member', 'Max', '#1', 2, 'Asana', '', 't1', 1, 'first-ana');");
  // A pattern the seeded "Ana" does not match: of the two matches, the
  // first by position wins, whatever the case.
  options_.general_admin_pattern = "ana %";
  ASSERT_TRUE(ensure().ok());
  // The role "Asana" is cleared only for 'first-ana', who has an asana_gid; 'member' has none and
  // keeps it as an ordinary role. The lead_id of 'member' ends up empty.
  EXPECT_EQ(texts("SELECT id, general_admin, role, lead_id FROM assignees WHERE id IN ('later-ana', 'first-ana', "
                  "'member') ORDER BY id"),
            (std::vector<std::string>{"first-ana|1||", "later-ana|0||", "member|0|Asana|"}));
  // Both 'first-ana' and 'member' are flagged admin in t1, but a team has room for one admin_id;
  // the one earlier by position gets it.
  EXPECT_EQ(texts("SELECT admin_id FROM teams"), std::vector<std::string>{"first-ana"});

  // Flags set: undoing the effects by hand stays undone.
  must("UPDATE assignees SET general_admin = 0, role = 'Asana' WHERE id = 'first-ana'; UPDATE teams SET admin_id = ''");
  ASSERT_TRUE(ensure().ok());
  EXPECT_EQ(texts("SELECT general_admin, role FROM assignees WHERE id = 'first-ana'"),
            std::vector<std::string>{"0|Asana"});
  EXPECT_EQ(texts("SELECT admin_id FROM teams"), std::vector<std::string>{""});
}

TEST_F(OldSchemaTest, CommentsOfAsanaLinkedSlotsAreRemovedAtEveryOpen) {
  add_slot("local", "pending");
  add_slot("linked", "pending");
  // This call adds asana_gid, which the old table lacks, so the link can be written only after it.
  // It also shows that the clean-up is not a one-time step: the comments come later and are still
  // removed by the next call.
  ASSERT_TRUE(ensure().ok());
  must(
      "UPDATE slots SET asana_gid = '42' WHERE id = 'linked';"
      "INSERT INTO comments (id, slot_id, author_id, body, created_at) VALUES"
      " ('c1', 'local', 'p1', 'hi', '2026-03-02T09:00:00.000Z'),"
      " ('c2', 'linked', 'p1', 'hi', '2026-03-02T09:00:00.000Z');");
  ASSERT_TRUE(ensure().ok());
  EXPECT_EQ(texts("SELECT id FROM comments"), std::vector<std::string>{"c1"});
}

TEST_F(SchemaTest, FailedStepEndsTheSchemaStepWithTheDatabaseText) {
  // A view where a table should be: adding its columns fails.
  must("CREATE VIEW assignees AS SELECT 1 AS id, 'x' AS name, '#1' AS avatar_color, 0 AS sort_order;");
  // The error text is SQLite's own and is passed on unchanged. The steps are not undone together,
  // so a failed open leaves the earlier ones in the file and the next open has to cope with them.
  const Status done = ensure();
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error_text(), "Cannot add a column to a view");
  // The steps before it stay done.
  EXPECT_TRUE(column_exists(conn(), "meta", "key").value());
}

TEST(SchemaColumnsTest, ColumnNamesCompareExactlyAndNamesMustBePlain) {
  TempDir dir;
  auto state = DbState::open(dir / "t.db").value();
  auto lock = state->lock();
  Connection& conn = lock.conn();
  ASSERT_TRUE(conn.execute_batch("CREATE TABLE t (Name TEXT)").ok());
  EXPECT_TRUE(column_exists(conn, "t", "Name").value());
  // SQLite itself takes Name and name for the same column, but column_exists does not. A column
  // spec must spell a name as the table does, or the column counts as missing and adding it fails
  // as a duplicate.
  EXPECT_FALSE(column_exists(conn, "t", "name").value());
  // A table that does not exist is an answer of false, while a name with other than plain
  // characters is an error, because the name becomes part of the SQL text.
  EXPECT_FALSE(column_exists(conn, "missing", "Name").value());
  EXPECT_FALSE(column_exists(conn, "t); DROP TABLE t; --", "Name").ok());

  ASSERT_TRUE(add_column_if_missing(conn, "t", "extra", "INTEGER NOT NULL DEFAULT 0").ok());
  // The repeated call is the point: SQLite refuses to add a column twice, so the helper has to
  // look first and succeed without doing anything.
  ASSERT_TRUE(add_column_if_missing(conn, "t", "extra", "INTEGER NOT NULL DEFAULT 0").ok());
  EXPECT_TRUE(column_exists(conn, "t", "extra").value());
  // Only a column that is there and may hold NULL takes it.
  EXPECT_TRUE(column_takes_null(conn, "t", "Name").value());
  EXPECT_FALSE(column_takes_null(conn, "t", "extra").value());
  EXPECT_FALSE(column_takes_null(conn, "t", "missing").value());
  EXPECT_FALSE(column_takes_null(conn, "t); DROP TABLE t; --", "Name").ok());
}

// Starts from a finished schema so that single upkeep functions can be called directly. The three
// seeded people are already there with sort_order 0 to 2.
class UpkeepTest : public SchemaTest {
 protected:
  UpkeepTest() { EXPECT_TRUE(ensure().ok()); }
};

// The two items lie one millisecond apart around the limit. The one exactly kFeedKeep old stays
// and the one a millisecond older goes, so the comparison is strict. The time is passed in, so the
// fixture's clocks play no part.
TEST_F(UpkeepTest, FeedItemsOlderThanThreeDaysGoWithTheirMarks) {
  const std::int64_t now = 1'000'000'000'000;
  ASSERT_TRUE(conn()
                  .execute("INSERT INTO updates (id, created_at, assignee_id, kind, payload) VALUES"
                           " ('old', ?1, 'assignee-1', 'k', '{}'), ('edge', ?2, 'assignee-1', 'k', '{}')",
                           now - kFeedKeep.ms() - 1, now - kFeedKeep.ms())
                  .ok());
  // Both items have a read mark, so the last check shows that only the mark of the removed item
  // goes with it.
  must("INSERT INTO update_reads (update_id, viewer_id, read) VALUES ('old', 'v', 1), ('edge', 'v', 1);");
  ASSERT_TRUE(prune_updates(conn(), ZonedMs(now)).ok());
  EXPECT_EQ(texts("SELECT id FROM updates"), std::vector<std::string>{"edge"});
  EXPECT_EQ(texts("SELECT update_id FROM update_reads"), std::vector<std::string>{"edge"});
}

TEST_F(UpkeepTest, AdminsAndLeadsThatNoLongerFitAreCleared) {
  // A lead is kept only for 'ok': same team, and the lead is flagged admin. The others each break
  // one rule: 'self' leads itself, 'nodept' has no team, 'other' is in t2 while its lead is in t1,
  // and 'notlead' names 'ok', who is no admin. Team t2 names an admin who does not exist.
  must(
      "INSERT INTO teams (id, name, sort_order, admin_id) VALUES ('t1', 'A', 0, 'lead'), ('t2', 'B', 1, 'gone');"
      "INSERT INTO assignees (id, name, avatar_color, sort_order, team_id, admin, lead_id) VALUES"
      " ('lead', 'L', '#1', 3, 't1', 1, ''),"
      " ('ok', 'O', '#1', 4, 't1', 0, 'lead'),"
      " ('self', 'S', '#1', 5, 't1', 1, 'self'),"
      " ('nodept', 'N', '#1', 6, '', 0, 'lead'),"
      " ('other', 'X', '#1', 7, 't2', 0, 'lead'),"
      " ('notlead', 'Y', '#1', 8, 't1', 0, 'ok');");
  ASSERT_TRUE(repair_leads_and_admins(conn()).ok());
  EXPECT_EQ(texts("SELECT id, admin_id FROM teams ORDER BY id"), (std::vector<std::string>{"t1|lead", "t2|"}));
  // Positions from 3 on leave out the seeded people, who are not part of this case.
  EXPECT_EQ(texts("SELECT id, lead_id FROM assignees WHERE sort_order >= 3 ORDER BY sort_order"),
            (std::vector<std::string>{"lead|", "ok|lead", "self|", "nodept|", "other|", "notlead|"}));
}

}  // namespace
}  // namespace tidemarrow::db
