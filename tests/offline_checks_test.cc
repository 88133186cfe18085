#include "store/schema/offline_checks.hh"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ops/offline/eight_hour_check.hh"
#include "ops/startup/startup_cleanups.hh"
#include "store/schema/schema_tables.hh"
#include "support/slot_command_fixture.hh"

namespace tidemarrow::testing {
namespace {

// The triggers of the marks as the release before this one stored them: a
// file it made holds these, and it puts them back into a file this program
// opened, keeping the triggers it does not know.
std::vector<db::TriggerText> earlier_triggers() {
  return {
      {"offline_checks_slot_insert",
       "CREATE TRIGGER offline_checks_slot_insert BEFORE INSERT ON slots BEGIN INSERT INTO offline_checks "
       "(row_id, mark) SELECT row_id, 1 FROM slots WHERE (id = NEW.id OR rowid = NEW.rowid) AND row_id IS "
       "NOT NULL ON CONFLICT (row_id) DO UPDATE SET mark = mark + 1; INSERT INTO offline_checks (row_id, "
       "mark) SELECT NEW.row_id, 1 WHERE NEW.row_id IS NOT NULL ON CONFLICT (row_id) DO UPDATE SET mark = "
       "mark + 1; END"},
      {"offline_checks_slot_new_id",
       "CREATE TRIGGER offline_checks_slot_new_id BEFORE UPDATE OF id ON slots WHEN NEW.id IS NOT OLD.id "
       "BEGIN INSERT INTO offline_checks (row_id, mark) SELECT row_id, 1 FROM slots WHERE (id = NEW.id OR "
       "rowid = NEW.rowid) AND rowid IS NOT OLD.rowid AND row_id IS NOT NULL ON CONFLICT (row_id) DO UPDATE "
       "SET mark = mark + 1; END"},
      {"offline_checks_slot_update",
       "CREATE TRIGGER offline_checks_slot_update AFTER UPDATE ON slots WHEN OLD.rowid IS NOT NEW.rowid OR "
       "OLD.id IS NOT NEW.id OR OLD.assignee_id IS NOT NEW.assignee_id OR OLD.sort_order IS NOT "
       "NEW.sort_order OR OLD.status IS NOT NEW.status OR OLD.title IS NOT NEW.title OR OLD.description IS "
       "NOT NEW.description OR OLD.duration_ms IS NOT NEW.duration_ms OR OLD.start_at IS NOT NEW.start_at OR"
       " OLD.end_at IS NOT NEW.end_at OR OLD.asana_gid IS NOT NEW.asana_gid OR OLD.deadline_at IS NOT "
       "NEW.deadline_at OR OLD.asana_path IS NOT NEW.asana_path OR OLD.locked IS NOT NEW.locked OR "
       "OLD.asana_modified_at IS NOT NEW.asana_modified_at OR OLD.asana_due IS NOT NEW.asana_due OR "
       "OLD.part_of IS NOT NEW.part_of OR OLD.asana_waiting IS NOT NEW.asana_waiting OR OLD.done_at IS NOT "
       "NEW.done_at OR OLD.delta IS NOT NEW.delta OR OLD.estimate IS NOT NEW.estimate OR OLD.missed IS NOT "
       "NEW.missed OR OLD.due_prev IS NOT NEW.due_prev OR OLD.row_id IS NOT NEW.row_id BEGIN INSERT INTO "
       "offline_checks (row_id, mark) SELECT OLD.row_id, 1 WHERE OLD.row_id IS NOT NULL ON CONFLICT (row_id)"
       " DO UPDATE SET mark = mark + 1; INSERT INTO offline_checks (row_id, mark) SELECT CASE WHEN "
       "NEW.row_id IS NOT OLD.row_id THEN NEW.row_id END, 1 WHERE CASE WHEN NEW.row_id IS NOT OLD.row_id "
       "THEN NEW.row_id END IS NOT NULL ON CONFLICT (row_id) DO UPDATE SET mark = mark + 1; END"},
      {"offline_checks_slot_delete",
       "CREATE TRIGGER offline_checks_slot_delete AFTER DELETE ON slots BEGIN INSERT INTO offline_checks "
       "(row_id, mark) SELECT OLD.row_id, 1 WHERE OLD.row_id IS NOT NULL ON CONFLICT (row_id) DO UPDATE SET "
       "mark = mark + 1; END"},
  };
}

// A program's open as it touches the triggers of the marks: each of its own
// whose text differs is made again, the others are left.
std::string install_text(const std::vector<db::TriggerText>& triggers) {
  std::string batch;
  for (const db::TriggerText& t : triggers) batch += "DROP TRIGGER IF EXISTS " + t.name + ";" + t.sql + ";";
  return batch;
}

// The triggers on the slots now, by name.
std::set<std::string> slot_trigger_names(db::Connection& conn) {
  std::set<std::string> names;
  auto stmt = conn.prepare("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'slots'");
  while (*stmt->step()) names.insert(*stmt->text(0));
  return names;
}

// D is a Tuesday; now is D 10:05. Rows A and B of person P hold a slot
// each; row C holds one of person Q.
class RowMarksTest : public SlotCommandTest {
 protected:
  void SetUp() override {
    SlotCommandTest::SetUp();
    add_person("Q", "", false, false, 1);
    add_row("A", "P", 1);
    add_row("B", "P", 2);
    for (const auto& [id, row] : std::vector<std::pair<std::string, std::string>>{{"a", "A"}, {"b", "B"}, {"c", "C"}}) {
      Slot s = slot_at(id, at_d(12), kHourMs);
      s.row_id = row;
      if (row == "C") s.assignee_id = "Q";
      put(s);
    }
  }
  std::map<std::string, std::int64_t> marks() {
    std::map<std::string, std::int64_t> out;
    auto held = state().lock();
    auto stmt = held->prepare("SELECT row_id, mark FROM offline_checks");
    while (*stmt->step()) out[*stmt->text(0)] = *stmt->integer(1);
    return out;
  }
  // How far the statement moves each row's mark, for the rows it moves.
  std::map<std::string, std::int64_t> moves_by(const std::string& statement) {
    const auto before = marks();
    sql(statement);
    std::map<std::string, std::int64_t> moved;
    for (const auto& [row, mark] : marks()) {
      const auto was = before.find(row);
      const std::int64_t by = mark - (was == before.end() ? 0 : was->second);
      if (by != 0) moved[row] = by;
    }
    return moved;
  }
  // The same under `triggers` alone, leaving the file as it was.
  std::map<std::string, std::int64_t> moves_under(const std::vector<db::TriggerText>& triggers,
                                                  const std::string& statement) {
    std::string drop;
    for (const db::TriggerText& t : db::row_mark_triggers()) drop += "DROP TRIGGER IF EXISTS " + t.name + ";";
    for (const db::TriggerText& t : earlier_triggers()) drop += "DROP TRIGGER IF EXISTS " + t.name + ";";
    auto held = state().lock();
    db::Connection& conn = held.conn();
    const auto marks_now = [&] {
      std::map<std::string, std::int64_t> out;
      auto stmt = conn.prepare("SELECT row_id, mark FROM offline_checks");
      while (*stmt->step()) out[*stmt->text(0)] = *stmt->integer(1);
      return out;
    };
    must(conn, "SAVEPOINT under");
    must(conn, drop + install_text(triggers));
    const auto before = marks_now();
    must(conn, statement);
    std::map<std::string, std::int64_t> moved;
    for (const auto& [row, mark] : marks_now()) {
      const auto was = before.find(row);
      const std::int64_t by = mark - (was == before.end() ? 0 : was->second);
      if (by != 0) moved[row] = by;
    }
    must(conn, "ROLLBACK TO under; RELEASE under");
    return moved;
  }
  // The rows whose mark the statement moves.
  std::set<std::string> moved_by(const std::string& statement) {
    const auto before = marks();
    sql(statement);
    std::set<std::string> moved;
    for (const auto& [row, mark] : marks()) {
      const auto was = before.find(row);
      if (was == before.end() || was->second != mark) moved.insert(row);
    }
    return moved;
  }
};

struct WriteCase {
  std::string name;
  std::string statement;
  std::set<std::string> moved;
};

class EveryWrite : public RowMarksTest, public ::testing::WithParamInterface<WriteCase> {};

// Every kind of write that changes what a row holds moves its mark, and only
// its mark; a write that stores what is there already moves none.
TEST_P(EveryWrite, MovesTheMarksOfTheRowsItChanges) { EXPECT_EQ(moved_by(GetParam().statement), GetParam().moved); }

INSTANTIATE_TEST_SUITE_P(
    Writes, EveryWrite,
    ::testing::Values(
        WriteCase{"Field", "UPDATE slots SET title = 'Other' WHERE id = 'a'", {"A"}},
        WriteCase{"SameValues", "UPDATE slots SET title = title, start_at = start_at WHERE id = 'a'", {}},
        WriteCase{"StorageClass", "UPDATE slots SET description = x'41' WHERE id = 'a'", {"A"}},
        WriteCase{"MoveToAnotherRow", "UPDATE slots SET row_id = 'B' WHERE id = 'a'", {"A", "B"}},
        WriteCase{"InsertOrReplace",
                  "INSERT OR REPLACE INTO slots (id, assignee_id, sort_order, status, title, duration_ms, start_at, "
                  "end_at, row_id) SELECT 'b', assignee_id, sort_order, status, title, duration_ms, start_at, end_at, "
                  "'C' FROM slots WHERE id = 'b'",
                  {"B", "C"}},
        WriteCase{"UpdateOntoAnotherId", "UPDATE OR REPLACE slots SET id = 'c' WHERE id = 'a'", {"A", "C"}},
        WriteCase{"Delete", "DELETE FROM slots WHERE id = 'c'", {"C"}},
        WriteCase{"Insert",
                  "INSERT INTO slots (id, assignee_id, sort_order, status, title, duration_ms, start_at, end_at, "
                  "row_id) VALUES ('n', 'P', 9, 'pending', 'New', 900000, '', '', 'N')",
                  {"N"}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST_F(RowMarksTest, AnotherConnectionsWritesMoveTheMarkToo) {
  const auto before = marks();
  auto other = db::Connection::open(state().path(), db::OpenMode::ReadWrite);
  ASSERT_TRUE(other.ok()) << other.error_text();
  ASSERT_TRUE(other->execute_batch("UPDATE slots SET duration_ms = 1800000 WHERE id = 'a'").ok());
  EXPECT_EQ(marks().at("A"), before.at("A") + 1);
}

// The marks move by as much as under the earlier triggers, for every kind
// of write: a memo made by either release means the same.
TEST_F(RowMarksTest, EveryWriteMovesTheMarksAsFarAsTheEarlierTriggersDid) {
  const std::vector<std::string> writes = {
      "UPDATE slots SET title = 'Other' WHERE id = 'a'",
      "UPDATE slots SET start_at = 'x', end_at = 'y' WHERE id = 'a'",
      "UPDATE slots SET title = 'Other', start_at = 'x' WHERE id = 'a'",
      "UPDATE slots SET title = title, start_at = start_at, row_id = row_id",
      "UPDATE slots SET description = x'41' WHERE id = 'a'",
      "UPDATE slots SET estimate = 3, due_prev = 'p'",
      "UPDATE slots SET duration_ms = duration_ms + 1",
      "UPDATE slots SET rowid = rowid + 100 WHERE id = 'a'",
      "UPDATE slots SET rowid = rowid + 100, title = 'T' WHERE id = 'b'",
      "UPDATE slots SET row_id = 'B' WHERE id = 'a'",
      "UPDATE slots SET row_id = 'B', title = 'T', sort_order = 5 WHERE id = 'a'",
      "UPDATE slots SET row_id = 'N', assignee_id = 'Q'",
      "UPDATE slots SET id = 'z' WHERE id = 'a'",
      "UPDATE OR REPLACE slots SET id = 'c' WHERE id = 'a'",
      "INSERT OR REPLACE INTO slots (id, assignee_id, sort_order, status, title, duration_ms, start_at, end_at, "
      "row_id) SELECT 'b', assignee_id, sort_order, status, title, duration_ms, start_at, end_at, 'C' FROM slots "
      "WHERE id = 'b'",
      "INSERT INTO slots (id, assignee_id, sort_order, status, title, duration_ms, start_at, end_at, row_id) "
      "VALUES ('a', 'P', 0, 'pending', 'T', 1, '', '', 'A') ON CONFLICT (id) DO UPDATE SET row_id = 'C', "
      "title = excluded.title",
      "INSERT INTO slots (id, assignee_id, sort_order, status, title, duration_ms, start_at, end_at, row_id) "
      "VALUES ('n', 'P', 9, 'pending', 'New', 900000, '', '', 'N')",
      "DELETE FROM slots WHERE id = 'c'",
      "DELETE FROM slots",
  };
  for (const std::string& write : writes) {
    SCOPED_TRACE(write);
    const auto earlier = moves_under(earlier_triggers(), write);
    EXPECT_EQ(moves_under(db::row_mark_triggers(), write), earlier);
    EXPECT_EQ(earlier.empty(), write.starts_with("UPDATE slots SET title = title"));
  }
}

// The sqlite3 shell writes through the triggers in the file like any other
// program: the row it changes moves, the others stay.
TEST_F(RowMarksTest, TheSqliteShellsWritesMoveTheMarksOfTheRowsTheyChange) {
  if (std::system("sqlite3 -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no sqlite3 shell";
  const auto shell = [&](const std::string& statement) {
    const auto before = marks();
    const std::string command = "sqlite3 '" + state().path().string() + "' \"" + statement + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::map<std::string, std::int64_t> moved;
    for (const auto& [row, mark] : marks()) {
      const std::int64_t by = mark - (before.contains(row) ? before.at(row) : 0);
      if (by != 0) moved[row] = by;
    }
    return moved;
  };
  using Moves = std::map<std::string, std::int64_t>;
  EXPECT_EQ(shell("UPDATE slots SET start_at = 'x' WHERE id = 'a'"), (Moves{{"A", 1}}));
  EXPECT_EQ(shell("UPDATE slots SET title = 'T' WHERE id = 'b'"), (Moves{{"B", 1}}));
  EXPECT_EQ(shell("UPDATE slots SET title = title"), Moves{});
  EXPECT_EQ(shell("UPDATE slots SET duration_ms = duration_ms + 1"), (Moves{{"A", 1}, {"B", 1}, {"C", 1}}));
}

// A file passes between this program and the release before it, both ways:
// each puts its own triggers back at its open, the marks keep moving at every
// write under either set, and nothing remembered before a change of the set
// is trusted after it.
TEST_F(RowMarksTest, AFileMovesBetweenThisReleaseAndTheEarlierOne) {
  const std::string inputs = "inputs";
  const auto remember_a = [&] {
    auto held = state().lock();
    auto memos = db::OfflineCheckMemos::open(held.conn());
    ASSERT_TRUE(memos.ok() && memos->trusted());
    memos->remember(*memos->read(held.conn(), "A"), db::StartCheck::DayStart, inputs);
    ASSERT_TRUE(memos->store_remembered(held.conn()).ok());
  };
  const auto a_trusted = [&] {
    auto held = state().lock();
    auto memos = db::OfflineCheckMemos::open(held.conn());
    return memos->found_in_order(*memos->read(held.conn(), "A"), db::StartCheck::DayStart, inputs);
  };
  const auto open_as_this_release = [&] {
    auto held = state().lock();
    ASSERT_TRUE(db::install_row_mark_triggers(held.conn()).ok());
  };
  remember_a();
  ASSERT_TRUE(a_trusted());

  // The earlier release opens the file: this program's memos no longer count,
  // and every write still moves the marks it changes (the triggers it does
  // not know move some twice, never none).
  sql(install_text(earlier_triggers()));
  EXPECT_FALSE(a_trusted());
  for (const std::string& write : {std::string("UPDATE slots SET start_at = 'x' WHERE id = 'a'"),
                                   std::string("UPDATE slots SET title = 'T' WHERE id = 'b'"),
                                   std::string("UPDATE slots SET row_id = 'B' WHERE id = 'a'")}) {
    SCOPED_TRACE(write);
    const auto moved = moves_by(write);
    EXPECT_FALSE(moved.empty());
    for (const auto& [row, by] : moved) EXPECT_GT(by, 0) << row;
  }

  // This program opens it again: its own triggers alone, trusted from then on.
  open_as_this_release();
  std::set<std::string> expected;
  for (const db::TriggerText& t : db::row_mark_triggers()) expected.insert(t.name);
  {
    auto held = state().lock();
    EXPECT_EQ(slot_trigger_names(held.conn()), expected);
  }
  EXPECT_FALSE(a_trusted());
  remember_a();
  EXPECT_TRUE(a_trusted());

  // A file the earlier release made and this program never opened: opened,
  // it holds this program's triggers alone, and another version's trigger of
  // the marks goes too.
  std::string drop;
  for (const db::TriggerText& t : db::row_mark_triggers()) drop += "DROP TRIGGER " + t.name + ";";
  sql(drop + install_text(earlier_triggers()) +
      "CREATE TRIGGER \"offline_checks_slot_later\"\"s\" AFTER UPDATE ON slots BEGIN SELECT 1; END;");
  EXPECT_FALSE(a_trusted());
  open_as_this_release();
  {
    auto held = state().lock();
    EXPECT_EQ(slot_trigger_names(held.conn()), expected);
  }
  // (Slot a went to row B above.)
  EXPECT_EQ(moves_by("UPDATE slots SET row_id = 'A', title = 'T' WHERE id = 'a'"),
            (std::map<std::string, std::int64_t>{{"A", 1}, {"B", 1}}));
}

// A memo counts only at the schema version it was read under and only while
// the file holds this program's triggers: a trigger dropped, or dropped and
// made again, leaves nothing trusted from before.
TEST_F(RowMarksTest, MemosAreTrustedOnlyUnderTheTriggersTheyWereMadeWith) {
  const std::string inputs = "inputs";
  {
    auto held = state().lock();
    auto memos = db::OfflineCheckMemos::open(held.conn());
    ASSERT_TRUE(memos.ok() && memos->trusted());
    auto memo = memos->read(held.conn(), "A");
    ASSERT_TRUE(memo.ok());
    memos->remember(*memo, db::StartCheck::DayStart, inputs);
    ASSERT_TRUE(memos->store_remembered(held.conn()).ok());
    auto again = db::OfflineCheckMemos::open(held.conn());
    EXPECT_TRUE(again->found_in_order(*again->read(held.conn(), "A"), db::StartCheck::DayStart, inputs));
    EXPECT_FALSE(again->found_in_order(*again->read(held.conn(), "A"), db::StartCheck::DayStart, "other inputs"));
    EXPECT_FALSE(again->found_in_order(*again->read(held.conn(), "A"), db::StartCheck::EightHours, inputs));
  }
  const std::string trigger = db::row_mark_triggers().back().name;
  sql("DROP TRIGGER " + trigger);
  {
    auto held = state().lock();
    auto memos = db::OfflineCheckMemos::open(held.conn());
    ASSERT_TRUE(memos.ok());
    EXPECT_FALSE(memos->trusted());
    EXPECT_FALSE(memos->found_in_order(*memos->read(held.conn(), "A"), db::StartCheck::DayStart, inputs));
    // The triggers as this program makes them, again: the row is still not
    // known, since what happened without the trigger cannot be told.
    ASSERT_TRUE(db::install_row_mark_triggers(held.conn()).ok());
    auto reinstalled = db::OfflineCheckMemos::open(held.conn());
    ASSERT_TRUE(reinstalled->trusted());
    EXPECT_FALSE(reinstalled->found_in_order(*reinstalled->read(held.conn(), "A"), db::StartCheck::DayStart, inputs));
  }
  // A trigger of the same name but another text is not this program's.
  sql("DROP TRIGGER " + trigger);
  sql("CREATE TRIGGER " + trigger + " AFTER DELETE ON slots BEGIN SELECT 1; END");
  auto held = state().lock();
  EXPECT_FALSE(db::OfflineCheckMemos::open(held.conn())->trusted());
  ASSERT_TRUE(db::install_row_mark_triggers(held.conn()).ok());
  EXPECT_TRUE(db::OfflineCheckMemos::open(held.conn())->trusted());
}

// The checks at every start, on a file that another program changes between
// two starts: P's row holds the default Offline days from Wednesday on.
class StartAfterOtherWriters : public SlotCommandTest {
 protected:
  void SetUp() override {
    SlotCommandTest::SetUp();
    // The first start lays the days, the second remembers the rows in order.
    start();
    start();
    ASSERT_EQ(count("SELECT COUNT(*) FROM offline_checks WHERE row_id = 'row-P' AND day_start != '' "
                    "AND eight_hours != ''"),
              1);
  }
  void start() {
    std::ostringstream err;
    {
      auto held = state().lock();
      db::run_startup_cleanups(held.conn(), db::offline_startup_cleanups([] { return at_d(10, 5); }), err);
    }
    ASSERT_EQ(err.str(), "");
  }
  void other_program(const std::string& batch) {
    auto other = db::Connection::open(state().path(), db::OpenMode::ReadWrite);
    ASSERT_TRUE(other.ok()) << other.error_text();
    ASSERT_TRUE(other->execute_batch(batch).ok());
  }
  std::int64_t offline_on(int day) {
    return db::offline_total_in(row("row-P"), at_d(0, 0, day), at_d(0, 0, day + 1)).ms();
  }
  static std::string shorten_thursday_evening() {
    return "UPDATE slots SET duration_ms = 10800000 WHERE row_id = 'row-P' AND delta = 'evening' AND start_at = '" +
           text_d(20, 0, 2) + "';";
  }
};

// Another process (or an older release, which knows nothing of the marks)
// shortens an Offline slot: the row's mark moves and the next start mends
// the day.
TEST_F(StartAfterOtherWriters, AWriteByAnotherProgramIsCheckedAtTheNextStart) {
  other_program(shorten_thursday_evening());
  ASSERT_EQ(offline_on(2), 15 * kHourMs);
  start();
  for (int day : {1, 2, 3}) EXPECT_EQ(offline_on(day), 16 * kHourMs) << "day " << day;
}

// A program that writes without the triggers (it dropped them, or rebuilt
// the table) and puts them back as they were: the file's schema version has
// moved, so nothing remembered before counts and the row is mended.
TEST_F(StartAfterOtherWriters, AWriteWithoutTheTriggersIsCheckedAtTheNextStart) {
  std::string drop, create;
  for (const db::TriggerText& t : db::row_mark_triggers()) {
    drop += "DROP TRIGGER " + t.name + ";";
    create += t.sql + ";";
  }
  other_program(drop + shorten_thursday_evening() + create);
  ASSERT_EQ(offline_on(2), 15 * kHourMs);
  start();
  for (int day : {1, 2, 3}) EXPECT_EQ(offline_on(day), 16 * kHourMs) << "day " << day;
}

// The same while the triggers are still missing at the start: the checks
// trust no memo and read every row.
TEST_F(StartAfterOtherWriters, WithoutTheTriggersEveryRowIsChecked) {
  std::string drop;
  for (const db::TriggerText& t : db::row_mark_triggers()) drop += "DROP TRIGGER " + t.name + ";";
  other_program(drop + shorten_thursday_evening());
  start();
  for (int day : {1, 2, 3}) EXPECT_EQ(offline_on(day), 16 * kHourMs) << "day " << day;
}

}  // namespace
}  // namespace tidemarrow::testing
