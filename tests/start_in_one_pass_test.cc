// A start whose checks would read most rows takes every row through its
// Offline steps in one pass and lays it out. It must store what the steps
// store one after the other together with the first read's lay-out, answer
// that read the same text, leave the read nothing to store, and leave the
// next start on the same day nothing to read. Both are run on copies of one
// small team: work in every row from the morning on, a day whose Offline
// time was shortened and one whose evening was taken away.

#include "ops/startup/start_in_one_pass.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ops/offline/eight_hour_check.hh"
#include "ops/offline/offline_check_memo.hh"
#include "ops/offline/offline_relay.hh"
#include "ops/offline/offline_relayout_db.hh"
#include "ops/settings/team_settings.hh"
#include "ops/startup/open_database.hh"
#include "ops/startup/startup_cleanups.hh"
#include "readmodel/db_state.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/row_mapping.hh"
#include "store/row_owner.hh"
#include "store/row_readers.hh"
#include "store/sql/row_collect.hh"
#include "support/app_fixture.hh"
#include "support/worked_team.hh"
#include "support/time_values.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace start_pass_test {

using testing::FixedNow;
using testing::TestApp;

// Wednesday 2026-01-07 10:00 in the app zone: the team was last opened then.
const ZonedMs kOpenedAt = testing::zoned("2026-01-07T10:00:00.000Z");
constexpr UtcMs kStamp{1'767'780'000'000};
constexpr Duration kComingDays = 8 * kOneDay;

Clocks clocks_at(ZonedMs now) {
  return Clocks{[] { return kStamp; }, [now] { return now; }};
}

Result<std::string> first_text(const Statement& row) { return row.text(0); }

std::string stored_text(DbState& state) { return testing::stored_without_random(state); }

// The answer without what is random (the ids of new Offline slots, and the
// rows' versions, which name them) and the write stamp, which the start
// takes from the machine's clock.
std::string answer_text(const Result<TimelineSnapshot>& read) {
  EXPECT_TRUE(read.ok()) << read.error_text();
  return read.ok() ? testing::answer_without_random(*read, true) : "";
}

void must(Connection& conn, const std::string& sql) {
  const Status done = conn.execute_batch(sql);
  EXPECT_TRUE(done.ok()) << sql << ": " << done.error_text();
}

std::shared_ptr<DbState> open_state(const std::filesystem::path& path) {
  std::ostringstream err;
  auto opened = open_database(path, err);
  EXPECT_TRUE(opened.ok()) << opened.error_text();
  return std::move(*opened);
}

// The steps one by one, as every start ran them before: the kept timeline
// comes after them, and the first read lays the rows out.
void start_step_by_step(DbState& state, ZonedMs now) {
  {
    DbState::Lock held = state.lock();
    Connection& conn = held.conn();
    std::ostringstream err;
    StartChecks start;
    EXPECT_TRUE(relay_offline_on_personal_clock(conn, now).ok());
    EXPECT_TRUE(lay_coming_offline_days(conn, now).ok());
    EXPECT_TRUE(relay_offline_slots_at_start(conn, now, err, start).ok());
    EXPECT_TRUE(check_eight_hour_days(conn, now, &start).ok());
    EXPECT_EQ(err.str(), "");
  }
  state.keep_timeline(true);
}

class StartInOnePassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DbState::Lock held = app_.core().db().lock();
    // Work from this morning on in every row.
    testing::fill_every_row_with_work(held.conn(), kOpenedAt);
  }

  // The team laid out by a read, then its Offline edits, then a copy.
  std::filesystem::path copy_of_team(const std::string& name) {
    if (!edited_) {
      EXPECT_TRUE(db_get_timeline(app_.core().db(), kWholeSnapshot, clocks_at(kOpenedAt)).ok());
      DbState::Lock held = app_.core().db().lock();
      Connection& conn = held.conn();
      testing::shorten_two_offline_days(conn);
      edited_ = true;
    }
    const std::filesystem::path path = app_.dir().path() / (name + ".db");
    testing::copy_file_to(app_.core().db().lock().conn(), path);
    return path;
  }

  TestApp app_{FixedNow(kOpenedAt)};
  bool edited_ = false;
};

TEST_F(StartInOnePassTest, StoresAndAnswersWhatTheStepsAndTheFirstReadDo) {
  struct Case {
    const char* name;
    ZonedMs now;
    bool holiday = false;  // Thursday 2026-01-08 is everyone's holiday
  };
  const std::vector<Case> cases{
      {"the same day, every row written since", testing::zoned("2026-01-07T16:30:00.000Z")},
      {"the next day", testing::zoned("2026-01-08T08:15:00.000Z")},
      {"a weekend in between", testing::zoned("2026-01-12T09:00:00.000Z")},
      // Last, as it changes the team the copies are made of.
      {"a holiday in between", testing::zoned("2026-01-09T09:00:00.000Z"), true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.holiday) {
      const TeamHolidays thursday{"everyone", {HolidayRange{1, 8, 1, 8}}, {}};
      ASSERT_TRUE(db_set_team_holidays(app_.core().db(), kWholeSnapshot, thursday, kOpenedAt, offline_relay(),
                                       clocks_at(kOpenedAt))
                      .ok());
    }
    const std::shared_ptr<DbState> pass = open_state(copy_of_team("pass-" + std::to_string(n)));
    const std::shared_ptr<DbState> steps = open_state(copy_of_team("steps-" + std::to_string(n)));
    ++n;
    const std::string before = stored_text(*pass);
    ASSERT_EQ(before, stored_text(*steps));

    pass->keep_timeline(true);
    {
      DbState::Lock held = pass->lock();
      ASSERT_TRUE(relay_offline_on_personal_clock(held.conn(), c.now).ok());
      StartChecks start;
      const Result<bool> passed = start_in_one_pass(held.conn(), c.now, c.now + kComingDays, start);
      ASSERT_TRUE(passed.ok()) << passed.error_text();
      ASSERT_TRUE(*passed) << "the steps ran one by one";
    }
    const std::string stored_by_start = stored_text(*pass);
    start_step_by_step(*steps, c.now);

    const std::string by_steps = answer_text(db_get_timeline(*steps, kWholeSnapshot, clocks_at(c.now)));
    const std::string by_pass = answer_text(db_get_timeline(*pass, kWholeSnapshot, clocks_at(c.now)));
    EXPECT_EQ(by_pass, by_steps);
    EXPECT_EQ(stored_text(*pass), stored_text(*steps));
    EXPECT_NE(stored_by_start, before) << "the start changed nothing: the case shows nothing";
    // The read on the fixed clock after the start stores nothing, and the
    // next one answers the same.
    EXPECT_EQ(stored_text(*pass), stored_by_start) << "the first read after the start stored something";
    EXPECT_EQ(answer_text(db_get_timeline(*pass, kWholeSnapshot, clocks_at(c.now))), by_pass);

    // The next start on the same day reads no row: each check passes over
    // every row the pass left in order.
    DbState::Lock held = pass->lock();
    Connection& conn = held.conn();
    StartChecks next;
    std::ostringstream err;
    ASSERT_TRUE(relay_offline_slots_at_start(conn, c.now, err, next).ok());
    const auto rows = offline_rows(conn, std::nullopt);
    ASSERT_TRUE(rows.ok()) << rows.error_text();
    for (const RowOfPerson& row : *rows) {
      const RowCheckMemo memo = next.read_memo(conn, row.row_id);
      EXPECT_EQ(next.seen().find(next.memos(conn), memo), nullptr) << row.row_id << " was read again";
      // As the eight-hour check finds a row it passes over.
      ASSERT_FALSE(memo.eight_hours_person.empty()) << row.row_id;
      const auto owner = owner_of_row(conn, row.row_id);
      ASSERT_TRUE(owner.ok()) << owner.error_text();
      const ZonedMs from =
          std::min(day_start_of(c.now), day_window_ms(conn.calendar(), memo.eight_hours_person, c.now).start);
      EXPECT_TRUE(next.memos(conn).found_in_order(memo, StartCheck::EightHours,
                                                  eight_hour_check_inputs(next.calendar(conn), from, *owner)))
          << row.row_id << " is checked for eight hours again";
    }
    const Result<bool> again = start_reads_most_rows(conn, c.now, next);
    ASSERT_TRUE(again.ok()) << again.error_text();
    EXPECT_FALSE(*again);
  }
}

// A start whose checks find most rows in order runs the steps one by one,
// and so does the first start of a file.
TEST_F(StartInOnePassTest, AStartThatWouldReadFewRowsRunsTheStepsOneByOne) {
  const std::shared_ptr<DbState> state = open_state(copy_of_team("few"));
  const ZonedMs next_day = testing::zoned("2026-01-08T08:15:00.000Z");
  start_step_by_step(*state, next_day);
  DbState::Lock held = state->lock();
  Connection& conn = held.conn();
  StartChecks start;
  const Result<bool> same_day = start_in_one_pass(conn, next_day, next_day + kComingDays, start);
  ASSERT_TRUE(same_day.ok()) << same_day.error_text();
  EXPECT_FALSE(*same_day);
  must(conn, "DELETE FROM meta WHERE key = 'offline_day_start_rule_1'");
  const Result<bool> first_of_file =
      start_in_one_pass(conn, testing::zoned("2026-01-09T08:15:00.000Z"), next_day + kComingDays, start);
  ASSERT_TRUE(first_of_file.ok()) << first_of_file.error_text();
  EXPECT_FALSE(*first_of_file);
}

}  // namespace start_pass_test
}  // namespace tidemarrow::db
