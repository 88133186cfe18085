/*
 * Checks that the text a remembered Offline check is filed under changes with whatever the check
 * depends on. start_calendar_digest condenses the people and calendar settings of a connection;
 * the two *_check_inputs functions combine that digest with a day and either the template or the
 * owner. Both larger tests collect the results as keys of a map, so two different situations that
 * give the same text collide and are reported by name.
 */
#include "ops/offline/offline_check_memo.hh"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "support/db_fixture.hh"
#include "support/test_calendar.hh"
#include "timeline/types/team_holidays.hh"

namespace tidemarrow::db {
namespace {

constexpr ZonedMs kFrom{1'772'668'800'000};
// Each pair is an offset into the day and a length: 00:00-11:00, 14:00-15:00 and 20:00-24:00,
// together 16 hours, which leaves 8 free.
const OfflineTemplate kWindows{{Duration(0), Duration(39'600'000)},
                                {Duration(50'400'000), Duration(3'600'000)},
                                {Duration(72'000'000), Duration(14'400'000)}};

// Two stored people, P and Q, and the calendar of the connection.
class CalendarDigestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::insert_person(db_.conn(), "P");
    testing::insert_person(db_.conn(), "Q", 1);
  }
  std::string digest() {
    auto made = start_calendar_digest(db_.conn());
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value;
    // after a failure the test goes on with an empty string.
    EXPECT_TRUE(made.ok()) << made.error_text();
    return made.ok() ? *made : std::string();
  }
  testing::TestDatabase db_;
};

TEST_F(CalendarDigestTest, TheSameCalendarGivesTheSameDigest) {
  EXPECT_EQ(digest(), digest());
  EXPECT_EQ(digest().size(), 64u);
}

// Each setting the checks read, changed on its own, gives a digest of its
// own: a start never passes over a row whose check could come out otherwise.
TEST_F(CalendarDigestTest, EverySettingOfTheCalendarChangesTheDigest) {
  // P's day start appears with one hour and with two, so the digest must follow the value and not
  // just whether one is set.
  const std::map<std::string, std::function<void(testing::TestCalendar&, Connection&)>> changes{
      {"the app zone", [](auto& cal, auto&) { ASSERT_TRUE(cal.set_app_zone("Asia/Tokyo").ok()); }},
      {"P's zone", [](auto& cal, auto&) { cal.set_person_zone("P", "America/New_York"); }},
      {"Q's zone", [](auto& cal, auto&) { cal.set_person_zone("Q", "America/New_York"); }},
      {"P's day starts", [](auto& cal, auto&) { cal.set_day_anchors("P", {{kFrom, Duration(3'600'000)}}); }},
      {"P's day starts later", [](auto& cal, auto&) { cal.set_day_anchors("P", {{kFrom, Duration(7'200'000)}}); }},
      {"working weekends", [](auto& cal, auto&) { cal.set_work_weekends(true); }},
      {"skipped holidays", [](auto& cal, auto&) { cal.set_skip_holidays(true); }},
      {"team holidays", [](auto& cal, auto&) { cal.set_team_holidays(TeamHolidays{"everyone", {}, {}}); }},
      {"another person", [](auto&, auto& conn) { testing::insert_person(conn, "R", 2); }},
  };
  // The unchanged calendar goes in first: a setting the digest leaves out would collide with
  // "nothing".
  std::map<std::string, std::string> seen{{digest(), "nothing"}};
  for (const auto& [what, change] : changes) {
    // A new database for each change keeps the changes from adding up. It needs the same P and Q
    // as SetUp, or the people alone would make the digest differ.
    testing::TestDatabase fresh;
    testing::insert_person(fresh.conn(), "P");
    testing::insert_person(fresh.conn(), "Q", 1);
    testing::TestCalendar cal = fresh.calendar();
    change(cal, fresh.conn());
    auto made = start_calendar_digest(fresh.conn());
    ASSERT_TRUE(made.ok()) << made.error_text();
    const auto [at, added] = seen.emplace(*made, what);
    EXPECT_TRUE(added) << what << " gives the digest of " << at->second;
  }
}

TEST(OfflineCheckInputs, EachInputOfACheckChangesItsDigest) {
  const std::string cal(64, 'a');
  std::map<std::string, std::string> seen;
  const auto add = [&](const std::string& inputs, const std::string& what) {
    // emplace leaves an existing entry in place, so on a collision the message can name both
    // situations.
    const auto [at, added] = seen.emplace(inputs, what);
    EXPECT_TRUE(added) << what << " gives the inputs of " << at->second;
  };
  add(day_start_check_inputs(cal, kFrom, kWindows), "day start");
  add(day_start_check_inputs(std::string(64, 'b'), kFrom, kWindows), "day start, another calendar");
  add(day_start_check_inputs(cal, kFrom + kOneDay, kWindows), "day start, the next day");
  OfflineTemplate longer = kWindows;
  // The last window grows by 15 minutes, from 4 hours to 4 hours 15; the number of windows and
  // their starts stay the same.
  longer[2].length_ms += Duration(900'000);
  add(day_start_check_inputs(cal, kFrom, longer), "day start, another template");
  OfflineTemplate fewer = kWindows;
  fewer.pop_back();
  add(day_start_check_inputs(cal, kFrom, fewer), "day start, a window less");
  // These go into the same map as the day start texts, so the two kinds of check must not share a
  // text for the same calendar and day.
  add(eight_hour_check_inputs(cal, kFrom, std::string("P")), "eight hours");
  add(eight_hour_check_inputs(std::string(64, 'b'), kFrom, std::string("P")), "eight hours, another calendar");
  add(eight_hour_check_inputs(cal, kFrom + kOneDay, std::string("P")), "eight hours, the next day");
  add(eight_hour_check_inputs(cal, kFrom, std::string("Q")), "eight hours, another owner");
  add(eight_hour_check_inputs(cal, kFrom, std::nullopt), "eight hours, no owner");
}

TEST(OfflineCheckInputs, WithoutACalendarDigestNothingCanBeRemembered) {
  // A text made of the day and windows alone would be equal under different calendars, so without
  // a digest both functions return an empty one.
  EXPECT_EQ(day_start_check_inputs("", kFrom, kWindows), "");
  EXPECT_EQ(eight_hour_check_inputs("", kFrom, std::string("P")), "");
}

}  // namespace
}  // namespace tidemarrow::db
