/*
 * Checks the sort functions for calendar values, which order numbers by sign and size and texts by
 * their bytes. Each compares further fields when the first ones are equal, so equal starts still
 * give one fixed order. Several tests sort a copy of the same input a second time and expect the
 * same result. The lists are sorted in place.
 */
#include "timeline/math/orderings/orderings_calendar.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "orderings_fixtures.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {
namespace {

using namespace testing_orderings;

DayAnchor anchor(std::int64_t from, std::int64_t offset) { return {ZonedMs(from), Duration(offset)}; }
DatedWindow window(std::int64_t start, std::int64_t end, std::int64_t day) {
  return {ZonedMs(start), ZonedMs(end), ZonedMs(day)};
}
OfflineSummary summary(std::string id, std::int64_t start, std::int64_t end) {
  return {std::move(id), ZonedMs(start), ZonedMs(end)};
}

// The same function sorts spans, anchors and plain pairs by their first and then their second
// number. Negative numbers come first, and {5, 2}, which ends before it starts, is neither swapped
// nor dropped.
TEST(Spans, FirstThenSecondSigned) {
  std::vector<Span> spans = testing_orderings::spans({{5, 9}, {5, 2}, {-1, 100}});
  sort_spans(spans);
  EXPECT_EQ(spans, testing_orderings::spans({{-1, 100}, {5, 2}, {5, 9}}));

  std::vector<DayAnchor> anchors = {anchor(kMonday, 8 * kHourMs), anchor(kMonday, 7 * kHourMs), anchor(-kDayMs, 0)};
  sort_spans(anchors);
  EXPECT_EQ(anchors, (std::vector<DayAnchor>{anchor(-kDayMs, 0), anchor(kMonday, 7 * kHourMs), anchor(kMonday, 8 * kHourMs)}));

  std::vector<std::pair<std::int64_t, std::int64_t>> windows = {{3600, 60}, {0, 120}, {3600, -5}};
  sort_spans(windows);
  EXPECT_EQ(windows, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 120}, {3600, -5}, {3600, 60}}));
}

TEST(Times, AscendingSigned) {
  std::vector<std::int64_t> times = {86'400'000, -5, 0};
  sort_times(times);
  EXPECT_EQ(times, (std::vector<std::int64_t>{-5, 0, 86'400'000}));
}

TEST(DatedWindows, StartThenEndThenDay) {
  // Three windows start at 100. The one that ends at 150 goes ahead although its day is later, and
  // the two that end at 200 are told apart by their day.
  std::vector<DatedWindow> windows = {
      window(100, 200, kMonday + kDayMs), window(100, 200, kMonday), window(100, 150, kMonday + kDayMs), window(50, 300, kMonday)};
  auto again = windows;
  sort_dated_windows(windows);
  EXPECT_EQ(windows, (std::vector<DatedWindow>{
                         window(50, 300, kMonday), window(100, 150, kMonday + kDayMs), window(100, 200, kMonday), window(100, 200, kMonday + kDayMs)}));
  sort_dated_windows(again);
  EXPECT_EQ(again, windows);
}

TEST(TextNumberItems, IdBytesThenStartThenEnd) {
  // Capital D has a lower byte than small d, so Delta comes first despite its late start. An id
  // that is the beginning of another comes before it: delta-a, then delta-ab.
  std::vector<OfflineSummary> items = {
      summary("delta-ab", 10, 20), summary("delta-a", 50, 60), summary("delta-a", 0, 900'000), summary("Delta", 99, 100), summary("delta-a", 50, 55)};
  auto again = items;
  sort_text_number_items(items);
  EXPECT_EQ(items, (std::vector<OfflineSummary>{
                       summary("Delta", 99, 100), summary("delta-a", 0, 900'000), summary("delta-a", 50, 55), summary("delta-a", 50, 60), summary("delta-ab", 10, 20)}));
  sort_text_number_items(again);
  EXPECT_EQ(again, items);
}

TEST(TextNumberItems, SummaryOfASlotUsesItsSpan) {
  // A start that can't be read counts as 0, and a length of 0 is raised to one quantum, so the
  // summary still has a span that isn't empty.
  Slot broken = make_slot("delta-1", "not a time");
  broken.duration_ms = Duration(0);
  EXPECT_EQ(offline_summary_of(broken), summary("delta-1", 0, kQuantumMs));
  const Slot timed = timed_slot("delta-2", kMonday, 2 * kHourMs);
  EXPECT_EQ(offline_summary_of(timed), summary("delta-2", kMonday, kMonday + 2 * kHourMs));
}

// A type of the test's own with just a date and a name: the sort has to work from these two
// members, as it does for the calendar's HolidayEntry below.
struct TestHoliday {
  CivilDate date;
  std::string name;
  bool operator==(const TestHoliday&) const = default;
};

TEST(Holidays, CalendarOrderThenNameBytes) {
  std::vector<TestHoliday> holidays = {
      {{2025, 12, 31}, "New Year's Day"},
      {{2025, 7, 4}, "Independence Day"},
      {{2025, 1, 20}, "Martin Luther King Jr. Day"},
      {{2025, 1, 20}, "Inauguration"},
      {{2024, 12, 25}, "Christmas Day"},
  };
  auto again = holidays;
  sort_holidays_by_date(holidays);
  EXPECT_EQ(holidays, (std::vector<TestHoliday>{
                          {{2024, 12, 25}, "Christmas Day"},
                          {{2025, 1, 20}, "Inauguration"},
                          {{2025, 1, 20}, "Martin Luther King Jr. Day"},
                          {{2025, 7, 4}, "Independence Day"},
                          {{2025, 12, 31}, "New Year's Day"},
                      }));
  sort_holidays_by_date(again);
  EXPECT_EQ(again, holidays);
}

TEST(Holidays, TheCalendarsOwnHolidayListSortsInPlace) {
  auto holidays = us_federal_holidays(2022);  // New Year's Day 2023 is observed on 2022-12-30
  // Reversing the calendar's list and sorting it must give the list back, which also shows that
  // the calendar returns it in this order.
  auto reversed = std::vector<HolidayEntry>(holidays.rbegin(), holidays.rend());
  sort_holidays_by_date(reversed);
  EXPECT_EQ(reversed, holidays);
}

TEST(HolidayRanges, ByStartThenEnd) {
  // Four numbers make a range, the first two its start. {12, 24, 1, 6} runs over the new year and
  // is placed by its start, so it comes last; {3, 2, 3, 1} keeps its end before its start.
  std::vector<HolidayRange> ranges = {{12, 24, 1, 6}, {1, 1, 12, 31}, {1, 1, 1, 1}, {3, 2, 3, 1}, {3, 1, 4, 1}};
  auto again = ranges;
  sort_holiday_ranges(ranges);
  EXPECT_EQ(ranges, (std::vector<HolidayRange>{{1, 1, 1, 1}, {1, 1, 12, 31}, {3, 1, 4, 1}, {3, 2, 3, 1}, {12, 24, 1, 6}}));
  sort_holiday_ranges(again);
  EXPECT_EQ(again, ranges);
}

TEST(PositionsDescending, LargestFirstSoRemovalsStayValid) {
  std::vector<std::size_t> positions = {3, 10, 7};
  sort_positions_descending(positions);
  EXPECT_EQ(positions, (std::vector<std::size_t>{10, 7, 3}));

  std::vector<int> items = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Erasing from the back leaves the smaller positions valid. Going upwards, erasing 3 first would
  // shift the rest, so that position 7 held item 8 and position 10 ended up out of range.
  for (std::size_t p : positions) items.erase(items.begin() + static_cast<std::ptrdiff_t>(p));
  EXPECT_EQ(items, (std::vector<int>{0, 1, 2, 4, 5, 6, 8, 9}));
}

TEST(CalendarOrderings, EmptyAndSingleListsStay) {
  std::vector<Span> none;
  sort_spans(none);
  EXPECT_TRUE(none.empty());
  // The window ends before it starts, and the sort must still leave a single element as it is.
  std::vector<DatedWindow> one = {window(7, 3, 1)};
  sort_dated_windows(one);
  EXPECT_EQ(one, (std::vector<DatedWindow>{window(7, 3, 1)}));
  std::vector<std::size_t> single = {4};
  sort_positions_descending(single);
  EXPECT_EQ(single, (std::vector<std::size_t>{4}));
}

}  // namespace
}  // namespace tidemarrow
