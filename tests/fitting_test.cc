/*
 * Checks where work may lie in a calendar: cutting a length around spans in the way, finding the
 * first start that keeps a whole length together, looking up spans, and naming further pieces.
 * Days in at() count from Monday 2026-01-05, so day 5 is a Saturday and day 7 the next Monday.
 * Some tests change cal's settings between expectations, so the order of those lines matters.
 */
#include "timeline/math/calendar/fitting.hh"

#include <gtest/gtest.h>

#include "support/scheduling_fixtures.hh"
#include "support/test_calendar.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

class FittingTest : public EngineTest {};

struct FitCase {
  const char* name;
  ZonedMs start;
  Duration length;
  std::vector<Span> cutting;
  std::vector<Span> skipped;
  DaysOff days_off;
  std::vector<Span> expected;
};

// Where work lands is checked from the layout cases shared with the page
// (web/src/timeline/layout/cases/placement.json); the page's placement leaves
// pieces shorter than a quantum in these two.
TEST_F(FittingTest, LeavesNoPieceShorterThanAQuantum) {
  // A quantum is 15 minutes. From 12:55 the gap before 13:00 is five, so the hour starts at 14:00.
  // From 12:30 the gap would hold 30 of the 40 minutes and leave 10; the first piece is therefore
  // shortened to 25, leaving 15 for 14:00.
  const std::vector<FitCase> cases = {
      {"a gap shorter than a quantum is passed",
       at(0, 12, 55),
       60 * kMin,
       {{at(0, 13), at(0, 14)}},
       {},
       DaysOff::Respect,
       {{at(0, 14), at(0, 15)}}},
      {"a cut never leaves a rest shorter than a quantum",
       at(0, 12, 30),
       40 * kMin,
       {{at(0, 13), at(0, 14)}},
       {},
       DaysOff::Respect,
       {{at(0, 12, 30), at(0, 12, 55)}, {at(0, 14), at(0, 14, 15)}}},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(fit_in_working_time(cal, "p1", c.start, c.length, c.cutting, c.skipped, c.days_off), c.expected)
        << c.name;
  }
}

TEST_F(FittingTest, SkipsUsHolidaysOnlyWhenAsked) {
  // Monday 2026-01-19 is Martin Luther King Jr. Day.
  EXPECT_EQ(fit_in_working_time(cal, "p1", at(14, 10), kHour, {}, {}, DaysOff::Respect),
            (std::vector<Span>{{at(14, 10), at(14, 11)}}));
  cal.set_skip_holidays(true);
  EXPECT_EQ(fit_in_working_time(cal, "p1", at(14, 10), kHour, {}, {}, DaysOff::Respect),
            (std::vector<Span>{{at(15, 0), at(15, 1)}}));
}

TEST_F(FittingTest, SpanIndexAnswersLikeAWalkOverTheSpans) {
  const auto t = [](std::int64_t ms) { return ZonedMs(ms); };
  // Unsorted, overlapping, and with an empty span at 30. A span's end is not part of it: 17 lies
  // in two spans and gets the later end 40, while 40 itself is free. Starts must lie strictly
  // between the bounds, so 15 is passed over for 30.
  const SpanIndex index({{t(50), t(60)}, {t(10), t(20)}, {t(15), t(40)}, {t(30), t(30)}});
  EXPECT_EQ(index.covering_end(t(17)), t(40));
  EXPECT_EQ(index.covering_end(t(40)), std::nullopt);
  EXPECT_EQ(index.covering_end(t(30)), t(40));
  EXPECT_EQ(index.first_start_between(t(15), t(60)), t(30));
  EXPECT_EQ(index.first_start_between(t(30), t(50)), std::nullopt);
  EXPECT_EQ(index.latest_end_overlapping(t(40), t(50)), std::nullopt);
  // 40 to 50 merely touches two spans; one more on both sides overlaps them, and the later end
  // wins.
  EXPECT_EQ(index.latest_end_overlapping(t(39), t(51)), t(60));
  EXPECT_EQ(SpanIndex().covering_end(t(0)), std::nullopt);
}

struct FreeStartCase {
  const char* name;
  ZonedMs start;
  Duration length;
  std::vector<Span> occupied;
  ZonedMs expected;
};

TEST_F(FittingTest, FindsTheFirstFreeStart) {
  // Rounding applies to the asked start: 10:05 becomes 10:15, but 10:40 after an occupied span is
  // kept. In the chain, 10:00 moves to 11:00, whose hour meets the span at 11:30 and moves on to
  // 12:00.
  const std::vector<FreeStartCase> cases = {
      {"rounds up to the quantum", at(0, 10, 5), kHour, {}, at(0, 10, 15)},
      {"a quantum start stays", at(0, 10), kHour, {}, at(0, 10)},
      {"after an occupied span, not rounded",
       at(0, 10, 5),
       kHour,
       {{at(0, 10), at(0, 10, 40)}},
       at(0, 10, 40)},
      {"past a chain of occupied spans",
       at(0, 10),
       kHour,
       {{at(0, 10), at(0, 11)}, {at(0, 11, 30), at(0, 12)}},
       at(0, 12)},
      {"a slot touching Saturday goes to Monday", at(4, 23), 2 * kHour, {}, at(7, 0)},
      {"a slot ending exactly at Saturday stays", at(4, 22), 2 * kHour, {}, at(4, 22)},
      {"an occupied span pushing into the weekend", at(4, 22), kHour, {{at(4, 22), at(5, 1)}}, at(7, 0)},
  };
  for (const FreeStartCase& c : cases) {
    EXPECT_EQ(first_free_start(cal, "p1", c.occupied, c.start, c.length, UsHolidays::Work), c.expected) << c.name;
  }
}

TEST_F(FittingTest, FreeStartTakesTheUsHolidayChoiceFromItsCaller) {
  // The calendar's own setting says the opposite of the argument in both calls, and the argument
  // decides.
  cal.set_skip_holidays(true);
  EXPECT_EQ(first_free_start(cal, "p1", {}, at(14, 10), kHour, UsHolidays::Work), at(14, 10));
  cal.set_skip_holidays(false);
  EXPECT_EQ(first_free_start(cal, "p1", {}, at(14, 10), kHour, UsHolidays::Skip), at(15, 0));
}

TEST_F(FittingTest, FreeStartHonoursWorkWeekendsAndTeamHolidays) {
  cal.set_work_weekends(true);
  EXPECT_EQ(first_free_start(cal, "p1", {}, at(5, 10), kHour, UsHolidays::Work), at(5, 10));
  // January 6 to 7 off for everybody but the listed worker.
  cal.set_team_holidays(TeamHolidays{"some", {HolidayRange{1, 6, 1, 7}}, {"p2"}});
  // Days 1 and 2 are January 6 and 7, so p1 waits until day 3; p2 is on the list and keeps the
  // start.
  EXPECT_EQ(first_free_start(cal, "p1", {}, at(1, 10), kHour, UsHolidays::Work), at(3, 0));
  EXPECT_EQ(first_free_start(cal, "p2", {}, at(1, 10), kHour, UsHolidays::Work), at(1, 10));
}

TEST_F(FittingTest, FreeStartInACalendarWithoutWorkingDaysStaysWhereAsked) {
  // Every day of every year off: the search ends at once instead of walking
  // decades of days off again on every round, still clear of the row's slots.
  cal.set_work_weekends(true);
  cal.set_team_holidays(TeamHolidays{"all", {HolidayRange{1, 1, 12, 31}}, {}});
  EXPECT_EQ(first_free_start(cal, "p1", {}, at(1, 10, 5), kHour, UsHolidays::Work), at(1, 10, 15));
  EXPECT_EQ(first_free_start(cal, "p1", {{at(1, 10), at(1, 11)}}, at(1, 10), kHour, UsHolidays::Work), at(1, 11));
}

TEST_F(FittingTest, NamesFurtherPiecesUniquely) {
  Slot first = slot("x", ZonedMs(0), 60);
  Slot later = piece_of(slot("x~9", ZonedMs(0), 60), "t1");
  // The call adds the ids it hands out here, which is why the same request then yields -1 and -2.
  // A piece builds on its task's id t1, not on its own x~9.
  IdSet used;
  EXPECT_EQ(unique_piece_id(later, ZonedMs(5), used), "t1~5");
  EXPECT_EQ(unique_piece_id(later, ZonedMs(5), used), "t1~5-1");
  EXPECT_EQ(unique_piece_id(later, ZonedMs(5), used), "t1~5-2");
  EXPECT_EQ(unique_piece_id(first, ZonedMs(5), used), "x~5");
  EXPECT_EQ(unique_piece_id(first, ZonedMs(-900000), used), "x~-900000");
  EXPECT_TRUE(used.contains("t1~5-2"));
}

}  // namespace
}  // namespace tidemarrow
