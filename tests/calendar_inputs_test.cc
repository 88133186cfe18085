// The working connection's calendar is what the stored settings and people
// make: a hand-edit through SQL, a write of another connection and the
// skip-holidays choice all reach it, a rolled-back write does not, and
// writes that touch none of its inputs read none of them again.

#include "store/calendar_inputs.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "readmodel/db_state.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/row_mapping.hh"
#include "store/sql/transaction.hh"
#include "support/db_fixture.hh"
#include "support/scan_recorder.hh"
#include "timeline/types/team_holidays.hh"

namespace tidemarrow::db {
namespace {

using testing::must;
using testing::TestDatabase;

class CalendarInputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DbState::Lock held = db_.state().lock();
    testing::insert_person(held.conn(), "p");
  }
  // What the calendar holds, as the holder of the lock reads it.
  template <class Read>
  decltype(auto) with_lock(Read read) {
    DbState::Lock held = db_.state().lock();
    return read(held.conn());
  }
  void sql(std::string_view statement) {
    with_lock([&](Connection& conn) {
      must(conn, statement);
    });
  }

  TestDatabase db_;
};

TEST_F(CalendarInputsTest, HandEditsThroughSqlReachTheNextRead) {
  const TeamHolidays winter{"everyone", {HolidayRange{12, 24, 1, 6}}, {}};
  with_lock([&](Connection& conn) {
    must(conn, "INSERT INTO meta (key, value) VALUES ('time_zone', 'America/New_York')");
    EXPECT_EQ(conn.calendar().app_zone().name(), "America/New_York") << "within the same lock";
    must(conn, "INSERT OR REPLACE INTO meta (key, value) VALUES ('work_weekends', '1')");
    EXPECT_TRUE(conn.calendar().work_weekends());
    EXPECT_TRUE(write_meta_value(conn, meta_key::kTeamHolidays, serialize_team_holidays(winter)).ok());
    EXPECT_EQ(conn.calendar().current_team_holidays(), winter);
    must(conn, "UPDATE assignees SET time_zone = 'Asia/Tokyo', day_anchors = '[[0, 3600000]]' WHERE id = 'p'");
    ASSERT_TRUE(conn.calendar().person_zone("p").has_value());
    EXPECT_EQ(conn.calendar().person_zone("p")->name(), "Asia/Tokyo");
    EXPECT_EQ(conn.calendar().day_anchors_of("p"), (std::vector<DayAnchor>{{ZonedMs(0), Duration(3'600'000)}}));
    must(conn, "DELETE FROM meta WHERE key = 'time_zone'");
    EXPECT_EQ(conn.calendar().app_zone().name(), "Europe/Madrid");
    must(conn, "DELETE FROM assignees WHERE id = 'p'");
    EXPECT_FALSE(conn.calendar().person_zone("p").has_value());
  });
  // Readers that do not take the lock find what the holder left.
  EXPECT_TRUE(db_.state().calendar()->work_weekends());
  EXPECT_EQ(db_.state().calendar()->current_team_holidays(), winter);
}

TEST_F(CalendarInputsTest, AWriteOfAnotherConnectionReachesTheNextHolderOfTheLock) {
  auto other = Connection::open(db_.dir() / "tidemarrow.db", OpenMode::ReadWrite);
  ASSERT_TRUE(other.ok()) << other.error_text();
  const TeamHolidays may_day{"everyone", {HolidayRange{5, 1, 5, 1}}, {}};
  ASSERT_TRUE(other->execute("INSERT INTO meta (key, value) VALUES ('time_zone', 'Asia/Tokyo'), ('team_holidays', ?1)",
                             serialize_team_holidays(may_day))
                  .ok());
  must(*other, "UPDATE assignees SET time_zone = 'America/New_York' WHERE id = 'p'");
  with_lock([&](Connection& conn) {
    EXPECT_EQ(conn.calendar().app_zone().name(), "Asia/Tokyo");
    EXPECT_EQ(conn.calendar().current_team_holidays(), may_day);
    EXPECT_EQ(conn.calendar().person_zone("p")->name(), "America/New_York");
  });
  EXPECT_EQ(db_.state().calendar()->app_zone().name(), "Asia/Tokyo");
}

// Inside a transaction the calendar follows its writes; a rollback leaves
// the one in force before it, as the file does.
TEST_F(CalendarInputsTest, ATransactionSeesItsOwnWritesAndARollbackKeepsNoneOfThem) {
  const std::shared_ptr<const TeamCalendar> before = with_lock([](Connection& conn) { return conn.shared_calendar(); });
  with_lock([&](Connection& conn) {
    {
      Transaction tx = std::move(Transaction::begin(conn)).value();
      must(conn, "INSERT INTO meta (key, value) VALUES ('time_zone', 'Asia/Tokyo')");
      EXPECT_TRUE(choose_skip_holidays(conn, true).ok());
      EXPECT_EQ(conn.calendar().app_zone().name(), "Asia/Tokyo");
      EXPECT_TRUE(conn.calendar().skip_holidays());
      // Not yet for readers without the lock.
      EXPECT_EQ(db_.state().calendar(), before);
    }
    EXPECT_EQ(conn.shared_calendar(), before);
  });
  EXPECT_EQ(db_.state().calendar(), before);
  EXPECT_FALSE(db_.state().calendar()->skip_holidays());
}

TEST_F(CalendarInputsTest, TheSkipHolidaysChoiceIsTheConnectionsAndStartsOff) {
  EXPECT_TRUE(with_lock([](Connection& conn) { return choose_skip_holidays(conn, true); }).ok());
  EXPECT_TRUE(db_.state().calendar()->skip_holidays());
  sql("INSERT OR REPLACE INTO meta (key, value) VALUES ('skip_holidays', '1')");
  auto reopened = DbState::open(db_.dir() / "tidemarrow.db");
  ASSERT_TRUE(reopened.ok()) << reopened.error_text();
  EXPECT_FALSE((*reopened)->calendar()->skip_holidays());
  EXPECT_TRUE(db_.state().calendar()->skip_holidays()) << "each connection its own";
}

TEST_F(CalendarInputsTest, ATableMadeAgainIsWatchedAgainAtTheNextLock) {
  sql("CREATE TABLE people_copy AS SELECT * FROM assignees; DROP TABLE assignees;"
      "ALTER TABLE people_copy RENAME TO assignees");
  with_lock([](Connection& conn) {
    EXPECT_FALSE(conn.calendar().person_zone("p").has_value());
    must(conn, "UPDATE assignees SET time_zone = 'Asia/Tokyo' WHERE id = 'p'");
    EXPECT_EQ(conn.calendar().person_zone("p")->name(), "Asia/Tokyo");
  });
}

// The settings and the people are read again only once one of them was
// written: a slot write, a stamp and a rename leave the calendar as it is.
TEST_F(CalendarInputsTest, WritesOfOtherDataReadNoInputAgain) {
  const std::shared_ptr<const TeamCalendar> before = with_lock([](Connection& conn) { return conn.shared_calendar(); });
  with_lock([&](Connection& conn) {
    testing::ScanRecorder recorder(conn.handle());
    EXPECT_TRUE(insert_slot(conn, testing::make_slot("s", "p", ""), "").ok());
    must(conn, "UPDATE assignees SET name = 'renamed' WHERE id = 'p'");
    EXPECT_TRUE(touch_updated_at(conn).ok());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(conn.shared_calendar(), before);
    for (const auto& [statement, scanned] : recorder.runs()) {
      EXPECT_EQ(statement.find("FROM assignees"), std::string::npos) << statement;
      EXPECT_EQ(statement.find("FROM meta"), std::string::npos) << statement;
    }
  });
  EXPECT_EQ(db_.state().calendar(), before);
}

}  // namespace
}  // namespace tidemarrow::db
