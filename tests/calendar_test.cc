/*
 * Pins down when a person's day starts, which day an instant belongs to, and which dates count as
 * off. The fixture gives each test a fresh calendar; a test sets day starts, zones, weekend and
 * holiday choices on it and then asks the free functions, which take that calendar as an argument.
 * Setters act at once, so later checks in a test depend on the settings made above them. The US
 * holiday, weekday and range functions need no calendar and are tested on their own.
 */
#include "timeline/math/calendar/calendar.hh"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/test_calendar.hh"
#include "support/time_values.hh"

namespace tidemarrow {
namespace {

// The digits are a wall-clock reading in the app's zone, despite the Z: below, 09:00 in New York
// is expected as 15:00Z, the Madrid clock in winter.
ZonedMs at(const char* text) { return testing::zoned(text); }

constexpr Duration kNine = 9 * kOneHour;
constexpr ZonedMs kEpoch{0};

class CalendarTest : public ::testing::Test {
 protected:
  testing::TestCalendar cal;
};

struct WindowCase {
  const char* what;
  const char* t;
  const char* day;
  const char* start;
  const char* next;
};

// Compares as text, so a failure prints readable dates next to the case's own label. The expected
// strings need the milliseconds, since that is how time_text writes a time.
void expect_window(const TeamCalendar& cal, const char* person, const WindowCase& c) {
  const DayWindow w = day_window_ms(cal, person, at(c.t));
  EXPECT_EQ(time_text(w.day), c.day) << c.what;
  EXPECT_EQ(time_text(w.start), c.start) << c.what;
  EXPECT_EQ(time_text(w.next_start), c.next) << c.what;
}

// Which window holds an instant, with and without day-start histories and
// personal zones, is checked from the layout cases shared with the page
// (web/src/timeline/layout/cases/days.json).

TEST_F(CalendarTest, OfTwoDayStartsFromTheSameDayTheLargerOffsetWins) {
  // The page's mirror takes the one listed last instead.
  cal.set_day_anchors("twice", {{kEpoch, kNine}, {kEpoch, 7 * kOneHour}});
  // 08:00 lies between the two candidate starts, so the answer shows which one won. With nine
  // hours the 6th has not begun and the instant belongs to the 5th; with seven it would already be
  // the 6th.
  expect_window(cal, "twice",
                {"same effective-from", "2026-01-06T08:00:00Z", "2026-01-05T00:00:00.000Z", "2026-01-05T09:00:00.000Z",
                 "2026-01-06T09:00:00.000Z"});
}

// A day start is an offset on the person's own clock and has to be converted to app time for the
// date in question. The 09:00 start is six hours later on the app's clock in January, hence 15:00,
// but only five hours later on 10 March.
TEST_F(CalendarTest, PersonalZoneMovesTheDayStartIntoAppTime) {
  cal.set_day_anchors("ny", {{kEpoch, kNine}});
  cal.set_person_zone("ny", "America/New_York");
  EXPECT_EQ(day_start_at(cal, "ny", at("2026-01-06T00:00:00Z")), at("2026-01-06T15:00:00Z"));
  // New York changes clocks on 8 March, Madrid on 29 March: five hours apart between.
  EXPECT_EQ(day_start_at(cal, "ny", at("2026-03-10T00:00:00Z")), at("2026-03-10T14:00:00Z"));
}

// The range covers both clock changes and a move of the day start from 09:00 to 23:00 on 20 March.
// That move makes one long window: the 19th starts at 14:00 app time and the 20th at 04:00 on the
// 21st, 38 hours later. Steps of 17 minutes fall on different minutes of the hour instead of
// hitting the same clock times every day.
TEST_F(CalendarTest, WindowsTileTimeWithoutGapsAcrossClockChanges) {
  cal.set_day_anchors("ny", {{kEpoch, kNine}, {at("2026-03-20T00:00:00Z"), 23 * kOneHour}});
  cal.set_person_zone("ny", "America/New_York");
  for (ZonedMs t = at("2026-03-01T00:00:00Z"); t < at("2026-04-10T00:00:00Z"); t += 17 * kOneMinute) {
    const DayWindow w = day_window_ms(cal, "ny", t);
    ASSERT_LE(w.start, t);
    ASSERT_LT(t, w.next_start);
    ASSERT_EQ(w.day, day_start_of(w.day));
    // Windows are half-open: the end of one is the first instant of the next, so no instant
    // belongs to two days or to none.
    ASSERT_EQ(day_window_ms(cal, "ny", w.next_start).start, w.next_start) << time_text(t);
    // The day label moves by exactly one day even where the window itself is shorter or longer
    // than 24 hours.
    ASSERT_EQ(day_window_ms(cal, "ny", w.next_start).day, w.day + kOneDay) << time_text(t);
  }
}

// The history is passed in, so a start can be computed for anchors that are not stored. An empty
// history means midnight, an anchor counts from its own day on and not before, and the latest one
// in force wins: on d the one-hour anchor replaces the nine-hour one. The person's zone still
// comes from the calendar.
TEST_F(CalendarTest, DayStartWithGivenHistory) {
  const ZonedMs d = at("2026-01-06T00:00:00Z");
  EXPECT_EQ(day_start_with_anchors(cal, "p", d, {}), d);
  EXPECT_EQ(day_start_with_anchors(cal, "p", d, {{d + kOneDay, kNine}}), d);
  EXPECT_EQ(day_start_with_anchors(cal, "p", d, {{kEpoch, kNine}, {d, kOneHour}}), d + kOneHour);
  cal.set_person_zone("p", "America/New_York");
  EXPECT_EQ(day_start_with_anchors(cal, "p", d, {{kEpoch, kNine}}), at("2026-01-06T15:00:00Z"));
  EXPECT_EQ(day_start_at(cal, "p", d), d);  // the stored history (none) is not consulted above
}

TEST(NthWeekday, CountsFromTheFirstOfTheMonth) {
  // Weekdays run from 0 for Monday to 6 for Sunday, and n starts at 1. January 2026 begins on a
  // Thursday, so its first Monday is the 5th and the third is 5 + 14 = 19.
  struct Case { std::int64_t year; unsigned month, weekday, n; CivilDate expected; };
  const Case cases[] = {
      {2026, 1, 0, 3, {2026, 1, 19}},   // third Monday
      {2026, 1, 3, 1, {2026, 1, 1}},    // the first itself is a Thursday
      {2026, 9, 0, 1, {2026, 9, 7}},
      {2026, 11, 3, 4, {2026, 11, 26}}, // Thanksgiving
      {2026, 2, 6, 1, {2026, 2, 1}},    // Sunday
  };
  for (const Case& c : cases) EXPECT_EQ(nth_weekday_of_month(c.year, c.month, c.weekday, c.n), c.expected);
}

// Keeps the order of the returned list, so comparing the texts checks sorting as well as dates and
// names.
std::vector<std::string> holiday_texts(std::int64_t year) {
  std::vector<std::string> out;
  for (const HolidayEntry& h : us_federal_holidays(year)) {
    out.push_back(format_iso_ms(day_index_from_civil(h.date) * kDayMs).substr(0, 10) + " " + std::string(h.name));
  }
  return out;
}

TEST(UsFederalHolidays, ObservedDatesIncludingNextNewYear) {
  // A Saturday holiday is observed on the Friday before, a Sunday one on the Monday after. 1
  // January 2028 is a Saturday, so its observed day falls in 2027 and that year lists New Year's
  // Day twice, eleven entries in all.
  const std::vector<std::string> y2027 = {
      "2027-01-01 New Year's Day",   "2027-01-18 Martin Luther King Jr. Day",
      "2027-02-15 Washington's Birthday", "2027-05-31 Memorial Day",
      "2027-06-18 Juneteenth",       "2027-07-05 Independence Day",
      "2027-09-06 Labor Day",        "2027-10-11 Columbus Day",
      "2027-11-25 Thanksgiving Day", "2027-12-24 Christmas Day",
      "2027-12-31 New Year's Day",
  };
  EXPECT_EQ(holiday_texts(2027), y2027);

  // The opposite case: 1 January 2022 was a Saturday, observed on 31 December 2021, so 2022 has no
  // New Year's Day and only nine entries.
  const std::vector<std::string> y2022 = {
      "2022-01-17 Martin Luther King Jr. Day", "2022-02-21 Washington's Birthday",
      "2022-05-30 Memorial Day",     "2022-06-20 Juneteenth",
      "2022-07-04 Independence Day", "2022-09-05 Labor Day",
      "2022-10-10 Columbus Day",     "2022-11-24 Thanksgiving Day",
      "2022-12-26 Christmas Day",
  };
  EXPECT_EQ(holiday_texts(2022), y2022);
  EXPECT_EQ(us_federal_holidays(2026).size(), 10u);
}

TEST(UsFederalHolidays, ChecksByCalendarDate) {
  EXPECT_TRUE(is_us_federal_holiday(at("2021-12-31T12:00:00Z")));
  EXPECT_FALSE(is_us_federal_holiday(at("2022-01-01T12:00:00Z")));
  EXPECT_TRUE(is_us_federal_holiday(at("2026-07-03T00:00:00Z")));   // July 4 is a Saturday
  EXPECT_FALSE(is_us_federal_holiday(at("2026-07-04T00:00:00Z")));
  EXPECT_TRUE(is_us_federal_holiday(at("2026-11-26T23:59:59.999Z")));
  // Both ends of the time range must get a plain false, so the date conversion has to cope with
  // them.
  EXPECT_FALSE(is_us_federal_holiday(ZonedMs::min()));
  EXPECT_FALSE(is_us_federal_holiday(ZonedMs::max()));
}

// A range whose start lies after its end in the year wraps: 2 January is before 12-24 but not
// after 1-6, so winter holds it, while 1 June fails both tests. A range with equal ends is a
// single day.
TEST(HolidayRanges, BothEndsIncludedAndWrapOverNewYear) {
  const std::vector<HolidayRange> winter = {{12, 24, 1, 6}};
  const std::vector<HolidayRange> may_day = {{5, 1, 5, 1}};
  const std::vector<HolidayRange> august = {{8, 1, 8, 31}};
  struct Case { const std::vector<HolidayRange>* ranges; unsigned m, d; bool holds; };
  const Case cases[] = {
      {&winter, 12, 23, false}, {&winter, 12, 24, true}, {&winter, 12, 31, true}, {&winter, 1, 2, true},
      {&winter, 1, 6, true},    {&winter, 1, 7, false},  {&winter, 6, 1, false},
      {&may_day, 5, 1, true},   {&may_day, 4, 30, false}, {&may_day, 5, 2, false},
      {&august, 8, 15, true},   {&august, 7, 31, false},  {&august, 9, 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(holiday_ranges_hold(*c.ranges, c.m, c.d), c.holds) << c.m << "-" << c.d;
  EXPECT_FALSE(holiday_ranges_hold({}, 1, 1));
  EXPECT_TRUE(holiday_ranges_hold({{3, 1, 3, 2}, {12, 24, 1, 6}}, 1, 1));  // any range may hold it
}

// The mode says who works during the ranges, not who is off: "none" gives everybody the days off,
// "some" gives them to all but the listed people, and "everyone" gives them to nobody.
TEST_F(CalendarTest, TeamHolidayModesDecideWhoIsOff) {
  const ZonedMs dec31 = at("2026-12-31T00:00:00Z");
  const ZonedMs jan2 = at("2027-01-02T00:00:00Z");
  const ZonedMs dec23 = at("2026-12-23T00:00:00Z");
  const ZonedMs jan7 = at("2027-01-07T00:00:00Z");
  EXPECT_FALSE(is_team_holiday_for(cal, "p", dec31));  // unset
  EXPECT_FALSE(in_team_holiday_range(cal, dec31));

  const std::vector<HolidayRange> winter = {{12, 24, 1, 6}};
  cal.set_team_holidays(TeamHolidays{"none", winter, {}});
  EXPECT_TRUE(in_team_holiday_range(cal, dec31));
  for (const char* who : {"p", "q"}) {
    EXPECT_TRUE(is_team_holiday_for(cal, who, dec31));
    EXPECT_TRUE(is_team_holiday_for(cal, who, jan2));
    EXPECT_FALSE(is_team_holiday_for(cal, who, dec23));
    EXPECT_FALSE(is_team_holiday_for(cal, who, jan7));
  }

  cal.set_team_holidays(TeamHolidays{"some", winter, {"p"}});
  EXPECT_FALSE(is_team_holiday_for(cal, "p", dec31));
  EXPECT_TRUE(is_team_holiday_for(cal, "q", dec31));
  EXPECT_FALSE(is_team_holiday_for(cal, "q", jan7));

  cal.set_team_holidays(TeamHolidays{"everyone", winter, {}});
  // Whether a date lies in a range is independent of the mode; only the question about a person
  // takes the mode into account.
  EXPECT_TRUE(in_team_holiday_range(cal, dec31));
  EXPECT_FALSE(is_team_holiday_for(cal, "p", dec31));

  cal.set_team_holidays(TeamHolidays{"", winter, {"p"}});  // any other mode: like "none"
  EXPECT_TRUE(is_team_holiday_for(cal, "p", dec31));

  cal.set_team_holidays(TeamHolidays{"none", {}, {}});
  EXPECT_FALSE(is_team_holiday_for(cal, "p", dec31));

  // Here the setting is an argument: the calendar's own one has no ranges at this point, yet q is
  // off.
  EXPECT_TRUE(is_team_holiday_in(TeamHolidays{"some", winter, {"p"}}, "q", jan2));
  EXPECT_FALSE(is_team_holiday_in(std::nullopt, "q", jan2));
}

TEST_F(CalendarTest, DayOffCombinesWeekendsUsHolidaysAndTeamHolidays) {
  const ZonedMs saturday = at("2026-01-10T00:00:00Z");
  const ZonedMs sunday = at("2026-01-11T00:00:00Z");
  const ZonedMs monday = at("2026-01-12T00:00:00Z");
  const ZonedMs thanksgiving = at("2026-11-26T00:00:00Z");
  const ZonedMs july4_saturday = at("2026-07-04T00:00:00Z");
  const ZonedMs may1_saturday = at("2027-05-01T00:00:00Z");

  EXPECT_TRUE(is_weekend(saturday));
  EXPECT_TRUE(is_weekend(sunday));
  EXPECT_FALSE(is_weekend(monday));
  // Its day index is -4. Adding 3, because 1970 began on a Thursday, gives -1, and a C++ remainder
  // would leave that negative instead of 6 for Sunday.
  EXPECT_TRUE(is_weekend(at("1969-12-28T00:00:00Z")));  // a Sunday before 1970

  EXPECT_TRUE(is_day_off(cal, "p", saturday));
  EXPECT_TRUE(is_day_off(cal, "p", sunday));
  EXPECT_FALSE(is_day_off(cal, "p", monday));
  EXPECT_FALSE(is_day_off(cal, "p", thanksgiving));  // US holidays count only when asked for

  cal.set_skip_holidays(true);
  EXPECT_TRUE(is_day_off(cal, "p", thanksgiving));
  EXPECT_TRUE(is_day_off(cal, "p", at("2026-07-03T00:00:00Z")));

  // US holidays stay switched on from above, so the checks below show that working weekends lifts
  // only the weekend rule.
  cal.set_work_weekends(true);
  EXPECT_FALSE(is_day_off(cal, "p", saturday));
  EXPECT_FALSE(is_day_off(cal, "p", july4_saturday));  // observed on the Friday instead
  EXPECT_FALSE(is_day_off(cal, "p", may1_saturday));
  // A team holiday still counts on a worked weekend, except for the person listed as working.
  cal.set_team_holidays(TeamHolidays{"some", {{5, 1, 5, 1}}, {"worker"}});
  EXPECT_TRUE(is_day_off(cal, "p", may1_saturday));
  EXPECT_FALSE(is_day_off(cal, "worker", may1_saturday));
}

}  // namespace
}  // namespace tidemarrow
