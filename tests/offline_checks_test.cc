#include "store/schema/offline_checks.hh"

#include <gtest/gtest.h>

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
