#include "timeline/db/startup_cleanups.hh"

#include <gtest/gtest.h>

#include <sstream>

#include "support/slot_command_fixture.hh"
#include "timeline/db/meta.hh"
#include "timeline/db/offline_relayout_db.hh"

namespace tidemarrow::testing {
namespace {

// D is a Tuesday; now is D 10:05.
class OfflineStartup : public SlotCommandTest {
 protected:
  std::string run_cleanups() {
    std::ostringstream err;
    auto held = state().lock();
    db::run_startup_cleanups(held.conn(), db::offline_startup_cleanups([] { return at_d(10, 5); }), err);
    return err.str();
  }
  std::vector<std::string> offline_layout(std::string_view row_id) {
    std::vector<std::string> out;
    for (const Slot& s : row(row_id)) {
      if (s.is_offline()) out.push_back(s.start_at + " " + std::to_string(s.duration_ms / kMinuteMs) + " " + s.delta);
    }
    return out;
  }
  static std::vector<std::string> default_days(std::initializer_list<int> days) {
    std::vector<std::string> out;
    for (int d : days) {
      out.push_back(text_d(0, 0, d) + " 660 morning");
      out.push_back(text_d(14, 0, d) + " 60 lunch");
      out.push_back(text_d(20, 0, d) + " 240 evening");
    }
    return out;
  }
};

TEST_F(OfflineStartup, FreshDatabaseGetsTheComingWorkingDaysFromTheDefaultTemplate) {
  add_person("Q", "", false, false, 1);
  EXPECT_EQ(run_cleanups(), "");
  // Wednesday to Monday, without the weekend; today is already under way.
  const auto expected = default_days({1, 2, 3, 6, 7});
  EXPECT_EQ(offline_layout("row-P"), expected);
  EXPECT_EQ(offline_layout("row-Q"), expected);
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE key = 'offline_clock_relaid'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE key = 'offline_day_start_rule_1'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE substr(key, 1, 11) = 'flex:row-P:'"), 5);
}

TEST_F(OfflineStartup, SecondStartChangesNothing) {
  run_cleanups();
  const auto first = row("row-P");
  const auto stamp = updated_at();
  EXPECT_EQ(run_cleanups(), "");
  EXPECT_EQ(row("row-P"), first);
  EXPECT_EQ(updated_at(), stamp);
}

TEST_F(OfflineStartup, RelayCompletesADayFromTheRowTemplate) {
  Slot morning = slot_at("delta-row-P-m", at_d(0, 0, 1), 9 * kHourMs, SlotStatus::Blocked);
  morning.delta = "morning";
  morning.title = "Offline";
  put(morning);
  sql("INSERT INTO meta (key, value) VALUES ('delta_template:row-P', "
      "'[[0,32400000],[46800000,3600000],[64800000,21600000]]')");
  std::ostringstream err;
  {
    auto held = state().lock();
    ASSERT_TRUE(db::relay_offline_slots(held.conn(), std::nullopt, at_d(10, 5), err).ok());
  }
  EXPECT_EQ(err.str(), "");
  const std::vector<std::string> expected{text_d(0, 0, 1) + " 540 morning", text_d(18, 0, 1) + " 360 evening"};
  EXPECT_EQ(offline_layout("row-P"), expected);
}

TEST_F(OfflineStartup, RelayForOnePersonLeavesOtherRowsAlone) {
  add_person("Q", "", false, false, 1);
  for (const char* who : {"P", "Q"}) {
    Slot morning = slot_at(std::string("delta-m-") + who, at_d(0, 0, 1), 11 * kHourMs, SlotStatus::Blocked);
    morning.assignee_id = who;
    morning.row_id = std::string("row-") + who;
    morning.delta = "morning";
    put(morning);
  }
  {
    auto held = state().lock();
    ASSERT_TRUE(db::relay_offline_slots(held.conn(), std::string_view("Q"), at_d(10, 5)).ok());
  }
  EXPECT_EQ(offline_layout("row-P").size(), 1u);
  EXPECT_EQ(offline_layout("row-Q").size(), 2u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE key = 'offline_day_start_rule_1'"), 0);
}

TEST_F(OfflineStartup, FirstRowsRelayStopsAtTheUpperBoundAndSkipsLaidDays) {
  sql("INSERT INTO meta (key, value) VALUES ('flex:row-P:" + std::to_string(at_d(0, 0, 1)) + "', '1')");
  {
    auto held = state().lock();
    ASSERT_TRUE(db::relay_offline_first_rows(held.conn(), at_d(10, 5), at_d(0, 0, 3), false).ok());
  }
  EXPECT_EQ(offline_layout("row-P"), default_days({2}));
}

}  // namespace
}  // namespace tidemarrow::testing
