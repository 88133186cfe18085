/*
 * Checks the process-wide calendar settings: the app's time zone, personal zones, day anchors,
 * team holidays, the two global switches and the clock that depends on the app zone. The settings
 * outlive a single test, so the fixture resets them and clears the clock override on both sides of
 * each one. Tests set a value, read it back through the getters, then check what a bad or empty
 * value does, which differs between settings.
 */
#include "timeline/math/calendar/engine_settings.hh"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tidemarrow {
namespace {

// Unreadable text gives -1, so a mistyped expectation shows up as a mismatch instead of throwing.
std::int64_t at(const char* text) { return parse_iso_ms(text).value_or(-1); }

class EngineSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_settings_for_tests();
    // The override lives in the environment, which reset_engine_settings_for_tests is not relied
    // on to clear; a value left from outside would freeze the clock.
    unsetenv(kNowOverrideEnv);
  }
  void TearDown() override {
    reset_engine_settings_for_tests();
    unsetenv(kNowOverrideEnv);
  }
};

TEST_F(EngineSettingsTest, StartValues) {
  EXPECT_EQ(app_time_zone().name(), "Europe/Madrid");
  EXPECT_EQ(person_time_zone("p"), std::nullopt);
  EXPECT_TRUE(day_anchors_of("p").empty());
  EXPECT_EQ(day_anchors_shared("p"), nullptr);
  // Unset is visible only here; current_team_holidays turns it into a default value.
  EXPECT_EQ(team_holidays_state(), std::nullopt);
  EXPECT_EQ(current_team_holidays(), TeamHolidays{});
  EXPECT_FALSE(WORK_WEEKENDS);
  EXPECT_FALSE(SKIP_HOLIDAYS);
}

TEST_F(EngineSettingsTest, AppZoneIsSetByExactNameAndKeptOnFailure) {
  ASSERT_TRUE(set_app_time_zone("America/New_York").ok());
  EXPECT_EQ(app_time_zone().name(), "America/New_York");

  // The app zone's name is not trimmed, so the leading space alone makes the second name unknown.
  // A refused name leaves New York in force.
  for (const char* bad : {"Mars/Olympus", " Europe/Paris", ""}) {
    const Status s = set_app_time_zone(bad);
    ASSERT_FALSE(s.ok()) << bad;
    const std::string prefix = std::string("Unknown time zone ") + bad + ": ";
    // Searching from position 0 only makes this a starts-with test. The reason after the prefix is
    // left open, but it must not be empty.
    EXPECT_EQ(s.error_text().rfind(prefix, 0), 0u) << s.error_text();
    EXPECT_GT(s.error_text().size(), prefix.size());
    EXPECT_EQ(app_time_zone().name(), "America/New_York");
  }
}

TEST_F(EngineSettingsTest, NowFollowsTheAppZoneClock) {
  const auto check = [] {
    const Zone zone = app_time_zone();
    // The clock under test is bracketed between two direct readings converted with the same zone,
    // so no fixed time is needed.
    const std::int64_t before = utc_ms_to_zone_ms(system_utc_ms(), zone);
    const std::int64_t now = app_now_ms();
    const std::int64_t after = utc_ms_to_zone_ms(system_utc_ms(), zone);
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
  };
  check();  // Madrid while nothing is set
  ASSERT_TRUE(set_app_time_zone("Asia/Tokyo").ok());
  check();
}

TEST_F(EngineSettingsTest, NowOverrideIsAFixedZonedClock) {
  setenv(kNowOverrideEnv, "1767690000000", 1);
  EXPECT_EQ(app_now_ms(), 1'767'690'000'000);
  ASSERT_TRUE(set_app_time_zone("Asia/Tokyo").ok());
  EXPECT_EQ(app_now_ms(), 1'767'690'000'000);  // already zoned: no conversion
  setenv(kNowOverrideEnv, "-5", 1);
  EXPECT_EQ(app_now_ms(), -5);
  // Anything that is not a whole integer is ignored.
  for (const char* junk : {"", "12x", "1.5", " 7", "99999999999999999999"}) {
    setenv(kNowOverrideEnv, junk, 1);
    EXPECT_GT(app_now_ms(), 1'700'000'000'000) << junk;
  }
}

TEST_F(EngineSettingsTest, PersonalZonesAreTrimmedAndBadNamesRemoveTheEntry) {
  // A no-break space and an ideographic space are trimmed like ASCII blanks. The literal is split
  // because the A of America would otherwise be read as another digit of the hex escape.
  set_person_time_zone("p", " \t\xC2\xA0" "America/New_York\xE3\x80\x80 ");
  ASSERT_TRUE(person_time_zone("p").has_value());
  EXPECT_EQ(person_time_zone("p")->name(), "America/New_York");

  for (const char* removing : {"", "   ", "Not/AZone"}) {
    // Tokyo is set again on each turn so that the removal can be seen. Unlike the app zone, a bad
    // name here drops the earlier value.
    set_person_time_zone("p", "Asia/Tokyo");
    ASSERT_TRUE(person_time_zone("p").has_value());
    set_person_time_zone("p", removing);
    EXPECT_EQ(person_time_zone("p"), std::nullopt) << removing;
  }
  set_person_time_zone("nobody", "");  // removing what is not there is fine
  EXPECT_EQ(person_time_zone("nobody"), std::nullopt);
}

TEST_F(EngineSettingsTest, PersonWallClockBecomesAppZonedTime) {
  ASSERT_TRUE(set_app_time_zone("Asia/Tokyo").ok());
  // The Z only satisfies the parser's format; the number stands for nine o'clock on the person's
  // own wall clock.
  const std::int64_t nine = at("2026-01-06T09:00:00Z");
  EXPECT_EQ(person_ms_to_app_ms("p", nine), nine);  // no zone of their own

  ASSERT_TRUE(set_app_time_zone("Europe/Madrid").ok());
  set_person_time_zone("p", "America/New_York");
  EXPECT_EQ(person_ms_to_app_ms("p", nine), at("2026-01-06T15:00:00Z"));  // winter: 6 hours apart
  EXPECT_EQ(person_ms_to_app_ms("p", at("2026-03-10T09:00:00Z")),
            at("2026-03-10T14:00:00Z"));  // New York already on summer time, Madrid not yet
  EXPECT_EQ(person_ms_to_app_ms_in(std::nullopt, app_time_zone(), nine), nine);
}

TEST_F(EngineSettingsTest, DayAnchorsAreStoredSortedAndEmptyRemoves) {
  // Sorting goes by the first number, then the second, and two anchors sharing the first number
  // are both kept.
  set_day_anchors("p", {{200, 0}, {100, 32'400'000}, {100, 3'600'000}});
  const std::vector<DayAnchor> expected = {{100, 3'600'000}, {100, 32'400'000}, {200, 0}};
  EXPECT_EQ(day_anchors_of("p"), expected);
  ASSERT_NE(day_anchors_shared("p"), nullptr);
  EXPECT_EQ(*day_anchors_shared("p"), expected);
  EXPECT_TRUE(day_anchors_of("q").empty());

  // Setting replaces the whole list; nothing from the earlier three anchors remains.
  set_day_anchors("p", {{5, 1}});
  EXPECT_EQ(day_anchors_of("p"), (std::vector<DayAnchor>{{5, 1}}));
  set_day_anchors("p", {});
  EXPECT_TRUE(day_anchors_of("p").empty());
  // An emptied entry is gone, not stored as an empty list, so the shared form is null.
  EXPECT_EQ(day_anchors_shared("p"), nullptr);
}

TEST_F(EngineSettingsTest, TeamHolidaysAreReplacedAndUnset) {
  const TeamHolidays h{"some", {{12, 24, 1, 6}}, {"p"}};
  set_team_holidays_state(h);
  EXPECT_EQ(current_team_holidays(), h);
  EXPECT_EQ(team_holidays_state(), h);
  ASSERT_NE(team_holidays_shared(), nullptr);
  set_team_holidays_state(std::nullopt);
  EXPECT_EQ(team_holidays_state(), std::nullopt);
  EXPECT_EQ(current_team_holidays(), TeamHolidays{});
}

TEST_F(EngineSettingsTest, ResetRestoresEveryStartValue) {
  ASSERT_TRUE(set_app_time_zone("Asia/Tokyo").ok());
  set_person_time_zone("p", "America/New_York");
  set_day_anchors("p", {{0, 1}});
  // Even a holiday choice with empty lists counts as set, so the reset has something to undo.
  set_team_holidays_state(TeamHolidays{"none", {}, {}});
  WORK_WEEKENDS = true;
  SKIP_HOLIDAYS = true;
  reset_engine_settings_for_tests();
  EXPECT_EQ(app_time_zone().name(), "Europe/Madrid");
  EXPECT_EQ(person_time_zone("p"), std::nullopt);
  EXPECT_TRUE(day_anchors_of("p").empty());
  EXPECT_EQ(team_holidays_state(), std::nullopt);
  EXPECT_FALSE(WORK_WEEKENDS);
  EXPECT_FALSE(SKIP_HOLIDAYS);
}

}  // namespace
}  // namespace tidemarrow
