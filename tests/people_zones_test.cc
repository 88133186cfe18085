#include "timeline/db/people_zones.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/people_fixture.hh"
#include "support/test_calendar.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {
namespace {

using db::ZoneChangeClaim;
using testing::add_person;
using testing::add_team;
using testing::text_at;

const std::int64_t kToday = day_index_from_civil({2026, 3, 4}) * kDayMs;
const std::int64_t kNow = kToday + 10 * kHourMs;
constexpr std::int64_t kH = kHourMs;

ZoneChangeClaim self(std::string_view id) { return ZoneChangeClaim{id, id, false}; }

class Zones : public ::testing::Test {
 protected:
  void SetUp() override {
    add_team(db_, "t1", "One", 0);
    add_team(db_, "t2", "Two", 1);
    add_person(db_, testing::person("p").team("t1"));
    replan_.relay_offline_slots = [this](db::Connection&, std::optional<std::string_view> person, std::int64_t now) {
      calls_.push_back("relay " + std::string(person.value_or("all")) + " " + std::to_string(now));
      return Status{};
    };
    replan_.check_eight_hour_days = [this](db::Connection&, std::int64_t now) {
      calls_.push_back("check " + std::to_string(now));
      return Status{};
    };
    replan_.relay_person_offline = [this](db::Connection&, std::string_view person, std::int64_t from,
                                          std::int64_t now) {
      calls_.push_back("person " + std::string(person) + " " + std::to_string(from) + " " + std::to_string(now));
      return Status{};
    };
  }

  Result<TimelineSnapshot> day_start(std::int64_t from, std::int64_t offset, ZoneChangeClaim claim = self("p")) {
    return db::db_set_assignee_day_start(db_.state(), "p", from, offset, claim, replan_, db::kWholeSnapshot, clocks_);
  }
  void store_anchors(std::string_view json) {
    testing::run_sql(db_, "UPDATE assignees SET day_anchors = '" + std::string(json) + "' WHERE id = 'p'");
  }
  std::string stored_anchors() { return *text_at(db_, "SELECT day_anchors FROM assignees WHERE id = ?1", "p"); }

  testing::TestDatabase db_;
  testing::TestCalendar cal = db_.calendar();
  db::Clocks clocks_ = testing::fixed_clocks(1'000, kNow);
  db::PersonOfflineReplan replan_;
  std::vector<std::string> calls_;
};

TEST_F(Zones, PermissionRule) {
  add_person(db_, testing::person("lead1").team("t1").lead_of_team());
  add_person(db_, testing::person("lead2").team("t2").lead_of_team());
  add_person(db_, testing::person("peer").team("t1"));
  add_person(db_, testing::person("chief").team("t2").chief());
  add_person(db_, testing::person("homeless_lead").lead_of_team());

  struct Case {
    ZoneChangeClaim claim;
    std::string error;  // "" = allowed
  };
  const std::vector<Case> cases = {
      {self("p"), ""},
      {self("lead1"), ""},
      {{"chief", "chief", true}, ""},
      // The flag grants nothing without the column, nor the column without the flag.
      {{"peer", "peer", true}, "Only the team lead or the general admin can change a time zone"},
      {self("chief"), "Only the team lead or the general admin can change a time zone"},
      {self("lead2"), "Only the team lead or the general admin can change a time zone"},
      {self("peer"), "Only the team lead or the general admin can change a time zone"},
      {self("homeless_lead"), "Only the team lead or the general admin can change a time zone"},
      // A claim in another person's name counts for nothing, the person's own included.
      {{"peer", "p", false}, "Only the team lead or the general admin can change a time zone"},
      {{"peer", "chief", true}, "Only the team lead or the general admin can change a time zone"},
      {{"", "", false}, "Only the team lead or the general admin can change a time zone"},
      {self("ghost"), "Unknown person"},
  };
  for (const Case& c : cases) {
    auto result = db::db_set_assignee_time_zone(db_.state(), "p", "", c.claim, replan_, db::kWholeSnapshot, clocks_);
    EXPECT_EQ(result.ok() ? "" : result.error_text(), c.error) << c.claim.acting_person_id;
  }
  EXPECT_EQ(db::db_set_assignee_time_zone(db_.state(), "nobody", "", self("p"), replan_, db::kWholeSnapshot, clocks_).error_text(),
            "Person not found");
  EXPECT_EQ(day_start(kToday + kDayMs, 9 * kH, {"peer", "p", false}).error_text(),
            "Only the team lead or the general admin can change a time zone");
}

TEST_F(Zones, TimeZoneIsTrimmedStoredAndLookedUp) {
  auto unknown = db::db_set_assignee_time_zone(db_.state(), "p", " Mars/Olympus ", self("p"), replan_, db::kWholeSnapshot, clocks_);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error_text().rfind("Unknown time zone Mars/Olympus: ", 0), 0u) << unknown.error_text();

  ASSERT_TRUE(db::db_set_assignee_time_zone(db_.state(), "p", "  Europe/Lisbon ", self("p"), replan_, db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(text_at(db_, "SELECT time_zone FROM assignees WHERE id = ?1", "p"), "Europe/Lisbon");
  ASSERT_TRUE(cal.get().person_zone("p").has_value());
  EXPECT_EQ(cal.get().person_zone("p")->name(), "Europe/Lisbon");
  // Without day starts nothing is re-planned.
  EXPECT_TRUE(calls_.empty());

  cal.set_day_anchors("p", {{kToday, 9 * kH}});
  ASSERT_TRUE(db::db_set_assignee_time_zone(db_.state(), "p", " \t", self("p"), replan_, db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(text_at(db_, "SELECT time_zone FROM assignees WHERE id = ?1", "p"), "");
  EXPECT_FALSE(cal.get().person_zone("p").has_value());
  EXPECT_EQ(calls_, (std::vector<std::string>{"relay p " + std::to_string(kNow), "check " + std::to_string(kNow)}));
}

TEST_F(Zones, DayStartChecksThatNeedNoDatabase) {
  for (const std::int64_t bad : {kDayMs, -kQuantumMs, std::int64_t{1}}) {
    EXPECT_EQ(day_start(kToday + kDayMs, bad).error_text(),
              "The day must start at a quarter hour between 00:00 and 23:45")
        << bad;
  }
  EXPECT_EQ(day_start(kToday - 1, 9 * kH).error_text(), "You can't change the past");
  EXPECT_EQ(day_start(INT64_MIN, 9 * kH).error_text(), "You can't change the past");
  EXPECT_EQ(day_start(INT64_MAX, 9 * kH).error_text(), "That day is too far ahead");
  // Any moment of a day counts as that day: today is never the past.
  EXPECT_EQ(db::db_set_assignee_day_start(db_.state(), "nobody", kToday + kDayMs + 5, 23 * kH + 45 * kMinuteMs,
                                          self("nobody"), replan_, db::kWholeSnapshot, clocks_)
                .error_text(),
            "Person not found");
  EXPECT_EQ(day_start(kToday + 2 * kDayMs + 123, 0).error_text(),
            "The day already starts at 00:00 from that day: nothing to change");
}

TEST_F(Zones, DayStartMergesIntoTheHistory) {
  const std::int64_t d1 = kToday - 5 * kDayMs;
  const std::int64_t d3 = kToday + 2 * kDayMs;
  const std::int64_t d5 = kToday + 4 * kDayMs;
  store_anchors("[[" + std::to_string(d5) + ",36000000],[" + std::to_string(d1) + ",32400000]]");

  // The same start as in force: nothing added, the later change dropped.
  ASSERT_TRUE(day_start(d3 + kHourMs, 9 * kH).ok());
  EXPECT_EQ(stored_anchors(), "[[" + std::to_string(d1) + ",32400000]]");
  EXPECT_EQ(cal.get().day_anchors_of("p"), (std::vector<DayAnchor>{{d1, 9 * kH}}));

  EXPECT_EQ(day_start(d3, 9 * kH).error_text(), "The day already starts at 09:00 from that day: nothing to change");

  // A new start from a later day replaces everything from that day on.
  ASSERT_TRUE(day_start(d3, 8 * kH + 30 * kMinuteMs).ok());
  ASSERT_TRUE(day_start(d3, 7 * kH).ok());
  EXPECT_EQ(stored_anchors(), "[[" + std::to_string(d1) + ",32400000],[" + std::to_string(d3) + ",25200000]]");

  // Back to midnight from a future day that held the only anchor: "[]".
  store_anchors("[[" + std::to_string(d3) + ",32400000]]");
  ASSERT_TRUE(day_start(d3, 0).ok());
  EXPECT_EQ(stored_anchors(), "[]");
}

TEST_F(Zones, DayStartRefusesAWorkdayThatHasBegunOrAStartThatPassed) {
  // Today's day started at 09:00; it is 10:00.
  store_anchors("[[" + std::to_string(kToday - kDayMs) + ",32400000]]");
  EXPECT_EQ(day_start(kToday, 11 * kH).error_text(),
            "That workday has already started: its start is in the past and can't change. Choose a later day");

  // Today's day starts at noon; 09:30 has passed.
  store_anchors("[[" + std::to_string(kToday - kDayMs) + ",43200000]]");
  EXPECT_EQ(day_start(kToday, 9 * kH + 30 * kMinuteMs).error_text(),
            "09:30 on that day has already passed: choose a later time or a later day");
  EXPECT_TRUE(calls_.empty());

  // A start still ahead today is accepted.
  ASSERT_TRUE(day_start(kToday, 11 * kH).ok());
}

TEST_F(Zones, DayStartReplansFromAfterTheCurrentDay) {
  const std::int64_t later = kToday + 3 * kDayMs;
  ASSERT_TRUE(day_start(later, 9 * kH).ok());
  const std::string now = std::to_string(kNow);
  EXPECT_EQ(calls_, (std::vector<std::string>{"person p " + std::to_string(later + 9 * kH) + " " + now,
                                              "relay p " + now, "check " + now}));

  // Tomorrow at 06:00: the current day (begun at midnight) ends at 06:00.
  calls_.clear();
  ASSERT_TRUE(day_start(kToday + kDayMs, 6 * kH).ok());
  EXPECT_EQ(calls_.front(), "person p " + std::to_string(kToday + kDayMs + 6 * kH) + " " + now);
}

}  // namespace
}  // namespace tidemarrow
