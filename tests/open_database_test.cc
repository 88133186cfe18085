/*
 * Checks opening the database file: creating it, bringing the schema up to date, loading settings
 * and personal zones into the calendar, and running the cleanups. Most tests first shape the file
 * through an earlier open and then open it again. Unreadable settings and failed cleanups don't
 * stop the open, whereas a failed schema step or a file that isn't a database does. Messages go to
 * the stream passed in, which the tests read back.
 */
#include "ops/startup/open_database.hh"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "store/meta.hh"
#include "support/temp_dir.hh"
#include "support/test_calendar.hh"
#include "support/time_values.hh"
#include "timeline/types/team_holidays.hh"

namespace tidemarrow::db {
namespace {

using testing::TempDir;

class OpenDatabaseTest : public ::testing::Test {
 protected:
  std::filesystem::path path() const { return dir_ / "tidemarrow.db"; }

  // Runs `sql` on the file before the open under test, as an earlier run
  // of the program would have left it.
  void prepare(std::string_view sql) {
    // The earlier open gets its own stream, so err_ holds only what the open under test prints.
    std::ostringstream ignored;
    auto state = open_database(path(), ignored);
    // A fatal assertion in a helper returns from the helper alone; the failure is recorded, but
    // the calling test goes on.
    ASSERT_TRUE(state.ok()) << state.error_text();
    // Declared after state, so it is destroyed first and the lock is released before the state
    // goes.
    auto lock = (*state)->lock();
    ASSERT_TRUE(lock.conn().execute_batch(sql).ok()) << sql;
  }

  Result<std::shared_ptr<DbState>> open(const OpenOptions& options = {}) {
    return open_database(path(), err_, options);
  }

  TempDir dir_;
  std::ostringstream err_;
};

TEST_F(OpenDatabaseTest, NewFileInAMissingFolderOpensWithDefaultSettingsAndTheFullSchema) {
  // Neither a nor b exists yet, so the open has to create the folders as well as the file.
  const std::filesystem::path nested = dir_ / "a" / "b" / "tidemarrow.db";
  auto state = open_database(nested, err_);
  ASSERT_TRUE(state.ok()) << state.error_text();
  const auto cal = (*state)->calendar();
  EXPECT_EQ((*state)->path(), nested);
  EXPECT_TRUE(std::filesystem::exists(nested));
  EXPECT_EQ(cal->app_zone().name(), "Europe/Madrid");
  EXPECT_FALSE(cal->work_weekends());
  EXPECT_FALSE(cal->skip_holidays());
  EXPECT_EQ(cal->current_team_holidays(), TeamHolidays{});

  auto lock = (*state)->lock();
  Connection& conn = lock.conn();
  // SQLite keeps WAL mode in the file, but foreign key enforcement is a setting of each
  // connection, so it has to be switched on at every open.
  EXPECT_EQ(conn.query_one("PRAGMA journal_mode", [](const Statement& r) { return r.text(0); }).value(), "wal");
  EXPECT_EQ(conn.query_one("PRAGMA foreign_keys", [](const Statement& r) { return r.integer(0); }).value(), 1);
  // A new file isn't empty: it comes with three assignees.
  EXPECT_EQ(conn.query_one("SELECT COUNT(*) FROM assignees", [](const Statement& r) { return r.integer(0); }).value(),
            3);
  EXPECT_EQ(read_meta_value(conn, "schema_version").value(), std::optional<std::string>("1"));
  // A transaction left open here would take in the first writes of whoever uses the connection
  // next.
  EXPECT_FALSE(conn.in_transaction());
  EXPECT_EQ(err_.str(), "");
}

TEST_F(OpenDatabaseTest, StoredTeamSettingsReachTheCalendar) {
  TeamHolidays holidays;
  holidays.mode = "some";
  holidays.ranges.push_back(HolidayRange{12, 24, 1, 6});
  holidays.workers = {"assignee-1"};
  // The earlier open may already have stored some of these keys, so the insert replaces them.
  prepare("INSERT OR REPLACE INTO meta VALUES ('time_zone', 'America/New_York'), ('work_weekends', '1'),"
          " ('skip_holidays', '1'), ('team_holidays', '" +
          serialize_team_holidays(holidays) + "');");
  auto opened = open();
  ASSERT_TRUE(opened.ok());
  const auto cal = (*opened)->calendar();
  EXPECT_EQ(cal->app_zone().name(), "America/New_York");
  EXPECT_TRUE(cal->work_weekends());
  EXPECT_FALSE(cal->skip_holidays()) << "skip-holidays always starts off";
  EXPECT_EQ(cal->current_team_holidays(), holidays);
}

TEST_F(OpenDatabaseTest, UnreadableSettingsGiveTheDefaults) {
  // Only the exact text 1 turns weekend work on; near misses such as 01 or a 1 with a trailing
  // blank read as off. The same statement stores an unknown zone and a holiday mode that is a
  // number instead of text, and each falls back to its default by itself.
  for (const std::string weekends : {"true", "01", "1 ", "yes", ""}) {
    prepare("INSERT OR REPLACE INTO meta VALUES ('time_zone', 'Mars/Olympus_Mons'), ('work_weekends', '" + weekends +
            "'), ('team_holidays', '{\"mode\": 5}');");
    auto opened = open();
    ASSERT_TRUE(opened.ok());
    const auto cal = (*opened)->calendar();
    EXPECT_EQ(cal->app_zone().name(), "Europe/Madrid");
    EXPECT_FALSE(cal->work_weekends()) << "'" << weekends << "'";
    EXPECT_EQ(cal->current_team_holidays(), TeamHolidays{});
  }
  // The stored zone stays as it was.
  auto state = open();
  ASSERT_TRUE(state.ok());
  auto lock = (*state)->lock();
  // The fallback lives in the calendar only. Writing it back would lose the stored name.
  EXPECT_EQ(read_meta_value(lock.conn(), "time_zone").value(), std::optional<std::string>("Mars/Olympus_Mons"));
}

TEST_F(OpenDatabaseTest, PersonalZonesAndDayAnchorsAreLoadedAfterTheSchema) {
  // Three people cover the cases: a valid zone with two anchors, empty texts, and an unknown zone
  // with a triple where a pair belongs. The broken row leaves that person without zone or anchors
  // but doesn't fail the open.
  prepare(
      "INSERT INTO assignees (id, name, avatar_color, sort_order, time_zone, day_anchors) VALUES"
      " ('tokyo', 'T', '#1', 5, 'Asia/Tokyo', '[[0, 3600000], [1000, 7200000]]'),"
      " ('plain', 'P', '#1', 6, '', ''),"
      " ('broken', 'B', '#1', 7, 'Nowhere/City', '[[1, 2, 3]]');");
  auto opened = open();
  ASSERT_TRUE(opened.ok());
  const auto cal = (*opened)->calendar();
  ASSERT_TRUE(cal->person_zone("tokyo").has_value());
  EXPECT_EQ(cal->person_zone("tokyo")->name(), "Asia/Tokyo");
  EXPECT_EQ(cal->day_anchors_of("tokyo"), testing::anchors({{0, 3'600'000}, {1000, 7'200'000}}));
  EXPECT_FALSE(cal->person_zone("plain").has_value());
  EXPECT_TRUE(cal->day_anchors_of("plain").empty());
  EXPECT_FALSE(cal->person_zone("broken").has_value());
  EXPECT_TRUE(cal->day_anchors_of("broken").empty());
}

TEST_F(OpenDatabaseTest, CleanupsRunInOrderAndAFailureIsPrintedAndPassedOver) {
  std::vector<std::string> ran;
  OpenOptions options;
  // Each entry pairs a message prefix with a function. When the function fails, the prefix, the
  // error text and a line break are printed and the next entry runs.
  options.cleanups = {
      {"internal slots cleanup skipped: ",
       [&](Connection& conn) {
         // If the slots table weren't there yet, the update would fail and add a line to err_,
         // which the exact comparison at the end would catch.
         ran.push_back("first");
         // The schema step has run by then.
         return conn.execute("UPDATE slots SET title = title");
       }},
      {"missed cleanup skipped: ",
       [&](Connection&) {
         ran.push_back("second");
         return Status(make_error("no such table: nowhere"));
       }},
      {"8-hour check skipped: ",
       [&](Connection&) {
         ran.push_back("third");
         return Status{};
       }},
  };
  auto state = open(options);
  ASSERT_TRUE(state.ok()) << state.error_text();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(err_.str(), "missed cleanup skipped: no such table: nowhere\n");
}

TEST_F(OpenDatabaseTest, FailedSchemaStepEndsTheOpenWithItsText) {
  // With a view in place of the comments table, the next open tries to add a column to it, and
  // SQLite refuses that with the text expected below.
  prepare("DROP TABLE comments; CREATE VIEW comments AS SELECT 1 AS id;");
  bool cleaned = false;
  OpenOptions options;
  options.cleanups = {{"x: ", [&](Connection&) {
                         cleaned = true;
                         return Status{};
                       }}};
  auto state = open(options);
  ASSERT_FALSE(state.ok());
  EXPECT_EQ(state.error_text(), "Cannot add a column to a view");
  // Cleanups must not run on a database whose schema step failed.
  EXPECT_FALSE(cleaned);
}

TEST_F(OpenDatabaseTest, FileThatIsNotADatabaseFailsTheOpen) {
  // A file of plain x bytes lacks the header that SQLite expects, so the open fails instead of
  // overwriting it.
  testing::write_file(path(), std::string(4096, 'x'));
  auto state = open();
  ASSERT_FALSE(state.ok());
  EXPECT_EQ(state.error_text(), "file is not a database");
}

}  // namespace
}  // namespace tidemarrow::db
