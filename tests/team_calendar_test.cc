/*
 * Checks the team calendar, a value that no longer changes once its Builder has made it, and the
 * functions that turn instants into the app zone's wall clock. A Builder can go on being changed
 * and build again; each build is a calendar of its own. Absent settings can be read in two ways:
 * the pointer getters give null, and the value getters give an empty value.
 */
#include "timeline/types/team_calendar.hh"

#include <gtest/gtest.h>

#include <string>

#include "support/time_values.hh"
#include "timeline/math/calendar/calendar.hh"

namespace tidemarrow {
namespace {

// The Z in the text is only notation here: the same digits are read as app-zone wall clock by this
// helper and as a real instant by utc_at. Text that does not parse becomes -1, which then fails
// the comparison.
ZonedMs at(const char* text) { return ZonedMs(parse_iso_ms(text).value_or(-1)); }
UtcMs utc_at(const char* text) { return UtcMs(parse_iso_ms(text).value_or(-1)); }
using testing::anchors;

using Builder = TeamCalendar::Builder;

TEST(TeamCalendarTest, DefaultsAreThoseOfAFreshDatabase) {
  // A default-constructed calendar and the shared defaults must agree, so both go through the same
  // checks.
  for (const TeamCalendar& cal : {TeamCalendar(), *TeamCalendar::defaults()}) {
    EXPECT_EQ(cal.app_zone().name(), "Europe/Madrid");
    EXPECT_EQ(cal.person_zone("p"), std::nullopt);
    EXPECT_TRUE(cal.day_anchors_of("p").empty());
    EXPECT_EQ(cal.day_anchors("p"), nullptr);
    EXPECT_EQ(cal.team_holidays(), nullptr);
    EXPECT_EQ(cal.current_team_holidays(), TeamHolidays{});
    EXPECT_FALSE(cal.work_weekends());
    EXPECT_FALSE(cal.skip_holidays());
  }
}

// The name is taken as it stands: a leading space is enough to refuse it, whereas personal zones
// are trimmed. A refused name returns an error and leaves the earlier zone in force.
TEST(TeamCalendarTest, AppZoneIsSetByExactNameAndKeptOnFailure) {
  Builder b;
  ASSERT_TRUE(b.set_app_zone("America/New_York").ok());
  EXPECT_EQ(b.build()->app_zone().name(), "America/New_York");

  for (const char* bad : {"Mars/Olympus", " Europe/Paris", ""}) {
    const Status s = b.set_app_zone(bad);
    ASSERT_FALSE(s.ok()) << bad;
    const std::string prefix = std::string("Unknown time zone ") + bad + ": ";
    // rfind from position 0 tests for a prefix; the next check wants a reason after it.
    EXPECT_EQ(s.error_text().rfind(prefix, 0), 0u) << s.error_text();
    EXPECT_GT(s.error_text().size(), prefix.size());
    EXPECT_EQ(b.build()->app_zone().name(), "America/New_York");
  }
}

// first is built before the Builder changes again and must show none of the later values.
// set_app_zone stands apart from the chains because it returns a Status.
TEST(TeamCalendarTest, ABuiltCalendarNeverChanges) {
  Builder b;
  b.set_work_weekends(true).set_day_anchors("p", anchors({{0, 1}}));
  const auto first = b.build();
  b.set_work_weekends(false).set_day_anchors("p", {}).set_person_zone("p", "Asia/Tokyo");
  ASSERT_TRUE(b.set_app_zone("Asia/Tokyo").ok());
  const auto second = b.build();
  EXPECT_TRUE(first->work_weekends());
  EXPECT_EQ(first->day_anchors_of("p"), anchors({{0, 1}}));
  EXPECT_EQ(first->person_zone("p"), std::nullopt);
  EXPECT_EQ(first->app_zone().name(), "Europe/Madrid");
  EXPECT_FALSE(second->work_weekends());
  EXPECT_EQ(second->day_anchors("p"), nullptr);

  // A builder started from a calendar keeps everything it does not change.
  const auto third = Builder(*first).set_skip_holidays(true).build();
  EXPECT_TRUE(third->work_weekends());
  EXPECT_TRUE(third->skip_holidays());
  EXPECT_EQ(third->day_anchors_of("p"), anchors({{0, 1}}));
  EXPECT_FALSE(first->skip_holidays());
}

TEST(TeamCalendarTest, ARealInstantReadsAsWallClockOfTheAppZone) {
  Builder tokyo;
  ASSERT_TRUE(tokyo.set_app_zone("Asia/Tokyo").ok());
  Builder new_york;
  ASSERT_TRUE(new_york.set_app_zone("America/New_York").ok());
  // Each case holds its calendar by value, since the result of build() is gone at the end of the
  // expression. Tokyo is nine hours ahead, so 20:30 becomes 05:30 the next day; New York is five
  // behind, so 03:00 becomes 22:00 the day before.
  const struct {
    const char* name;
    TeamCalendar cal;
    const char* utc;
    const char* zoned;
  } cases[] = {
      {"Madrid in winter", TeamCalendar(), "2026-01-05T09:00:00Z", "2026-01-05T10:00:00Z"},
      {"Madrid in summer", TeamCalendar(), "2026-07-06T09:00:00Z", "2026-07-06T11:00:00Z"},
      {"Tokyo over midnight", *tokyo.build(), "2026-01-05T20:30:00Z", "2026-01-06T05:30:00Z"},
      {"New York the day before", *new_york.build(), "2026-01-05T03:00:00Z", "2026-01-04T22:00:00Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zoned_ms_at_utc(c.cal, utc_at(c.utc)), at(c.zoned)) << c.name;
  }
}

TEST(TeamCalendarTest, PersonalZonesAreTrimmedAndBadNamesRemoveTheEntry) {
  Builder b;
  // The name is wrapped in a no-break space and an ideographic space, both in UTF-8, besides plain
  // ones. The literal is split because the A of America would otherwise be read as another digit
  // of the hex escape.
  b.set_person_zone("p",
                    " \t\xC2\xA0"
                    "America/New_York\xE3\x80\x80 ");
  ASSERT_TRUE(b.build()->person_zone("p").has_value());
  EXPECT_EQ(b.build()->person_zone("p")->name(), "America/New_York");

  for (const char* removing : {"", "   ", "Not/AZone"}) {
    // A good zone is set again on each pass, so every bad name has an entry to remove. An unknown
    // name clears the entry here and does not keep the old one, as it does for the app zone.
    b.set_person_zone("p", "Asia/Tokyo");
    ASSERT_TRUE(b.build()->person_zone("p").has_value());
    b.set_person_zone("p", removing);
    EXPECT_EQ(b.build()->person_zone("p"), std::nullopt) << removing;
  }
  b.set_person_zone("nobody", "");  // removing what is not there is fine
  EXPECT_EQ(b.build()->person_zone("nobody"), std::nullopt);
}

TEST(TeamCalendarTest, PersonWallClockBecomesAppZonedTime) {
  Builder b;
  ASSERT_TRUE(b.set_app_zone("Asia/Tokyo").ok());
  const ZonedMs nine = at("2026-01-06T09:00:00Z");
  // Without a zone of their own a person's time is already app time, so it comes back unchanged.
  EXPECT_EQ(person_ms_to_app_ms(*b.build(), "p", nine), nine);  // no zone of their own

  ASSERT_TRUE(b.set_app_zone("Europe/Madrid").ok());
  b.set_person_zone("p", "America/New_York");
  const auto cal = b.build();
  EXPECT_EQ(person_ms_to_app_ms(*cal, "p", nine), at("2026-01-06T15:00:00Z"));  // winter: 6 hours apart
  EXPECT_EQ(person_ms_to_app_ms(*cal, "p", at("2026-03-10T09:00:00Z")),
            at("2026-03-10T14:00:00Z"));  // New York already on summer time, Madrid not yet
  // This form takes the two zones directly, and no personal zone again means no shift.
  EXPECT_EQ(person_ms_to_app_ms_in(std::nullopt, cal->app_zone(), nine), nine);
}

// Anchors are ordered by their first value and then by the second, so the two at 100 change
// places.
TEST(TeamCalendarTest, DayAnchorsAreStoredSortedAndEmptyRemoves) {
  Builder b;
  b.set_day_anchors("p", anchors({{200, 0}, {100, 32'400'000}, {100, 3'600'000}}));
  const std::vector<DayAnchor> expected = anchors({{100, 3'600'000}, {100, 32'400'000}, {200, 0}});
  auto cal = b.build();
  EXPECT_EQ(cal->day_anchors_of("p"), expected);
  ASSERT_NE(cal->day_anchors("p"), nullptr);
  EXPECT_EQ(*cal->day_anchors("p"), expected);
  EXPECT_TRUE(cal->day_anchors_of("q").empty());

  // A second call replaces the whole list; nothing of the earlier three remains.
  cal = b.set_day_anchors("p", anchors({{5, 1}})).build();
  EXPECT_EQ(cal->day_anchors_of("p"), anchors({{5, 1}}));
  cal = b.set_day_anchors("p", {}).build();
  EXPECT_TRUE(cal->day_anchors_of("p").empty());
  EXPECT_EQ(cal->day_anchors("p"), nullptr);
}

// Passing nullopt removes the setting: the pointer is null again, while the value getter returns
// default holidays.
TEST(TeamCalendarTest, TeamHolidaysAreReplacedAndUnset) {
  const TeamHolidays h{"some", {{12, 24, 1, 6}}, {"p"}};
  Builder b;
  auto cal = b.set_team_holidays(h).build();
  EXPECT_EQ(cal->current_team_holidays(), h);
  ASSERT_NE(cal->team_holidays(), nullptr);
  EXPECT_EQ(*cal->team_holidays(), h);
  cal = b.set_team_holidays(std::nullopt).build();
  EXPECT_EQ(cal->team_holidays(), nullptr);
  EXPECT_EQ(cal->current_team_holidays(), TeamHolidays{});
}

}  // namespace
}  // namespace tidemarrow
