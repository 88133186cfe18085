/*
 * Checks how an offline slot gets its day part from its place in the person's working day.
 * label_day_parts asks a lookup for the day window around the slot's start, then compares the
 * slot's start and end with the edges of that window. Most tests pass a lookup of their own, so
 * the window is known exactly; the last passes a calendar instead. Slots without a day part must
 * come through untouched.
 */
#include "timeline/math/orderings/orderings_day_parts.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orderings_fixtures.hh"
#include "support/test_calendar.hh"

namespace tidemarrow {
namespace {

using namespace testing_orderings;

// Working days from 07:00 to 07:00 the next morning, for every person.
DayWindow seven_o_clock_day(std::string_view, ZonedMs t) {
  // Taking seven hours off first puts the early morning into the day before. Tuesday 03:00 becomes
  // Monday 20:00, whose day starts at Monday 00:00, so the window runs from Monday 07:00 to
  // Tuesday 07:00.
  const ZonedMs shifted = day_start_of(t - 7 * kOneHour);
  return DayWindow{shifted, shifted + 7 * kOneHour, shifted + kOneDay + 7 * kOneHour};
}

// A text in delta is what makes a slot count as offline here. The default is "lunch", so a test
// that expects another part sees a real change.
Slot offline(std::int64_t start, std::int64_t duration, std::string delta = "lunch") {
  Slot s = timed_slot("delta-" + std::to_string(start), start, duration);
  s.assignee_id = "assignee-1";
  s.delta = std::move(delta);
  return s;
}

TEST(DayParts, NameFollowsThePlaceInTheWorkingDay) {
  const std::int64_t day_start = kMonday + 7 * kHourMs;
  const std::int64_t next_start = day_start + kDayMs;
  struct Case {
    const char* name;
    Slot slot;
    std::string expected;
  };
  // The start is judged before the end: the whole-day slot touches both edges and is still
  // "morning". Both edges need an exact hit, so one millisecond past the start, or an end beyond
  // the next start, gives "lunch". The zero-length slot reaches the edge only as one quantum:
  // next_start - 900'000 + 900'000.
  const Case cases[] = {
      {"starts at the day start, whatever its length", offline(day_start, 3 * kHourMs), "morning"},
      {"the whole day is a morning part", offline(day_start, kDayMs, "evening"), "morning"},
      {"ends exactly at the next day start", offline(next_start - 2 * kHourMs, 2 * kHourMs), "evening"},
      {"zero length counts as one quantum", offline(next_start - kQuantumMs, 0), "evening"},
      {"middle of the day", offline(day_start + 5 * kHourMs, kHourMs, "morning"), "lunch"},
      {"runs past the next day start", offline(next_start - kHourMs, 2 * kHourMs), "lunch"},
      {"a millisecond after the day start", offline(day_start + 1, kHourMs, "morning"), "lunch"},
      {"a stray text is replaced", offline(day_start, kHourMs, "Delta 1"), "morning"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = label_day_parts({c.slot}, seven_o_clock_day);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].delta, c.expected);
    // For the zero-length case this also shows that the quantum serves the comparison alone: the
    // slot still comes back with length 0.
    Slot expected = c.slot;
    expected.delta = c.expected;
    EXPECT_EQ(out[0], expected) << "only the day part changes";
  }
}

TEST(DayParts, OrdinarySlotsPassUnchangedAndOrderIsKept) {
  const std::int64_t day_start = kMonday + 7 * kHourMs;
  // Starts exactly at the day start, so it would turn into "morning" if the step did not pass over
  // slots with an empty delta.
  Slot ordinary = timed_slot("work", day_start, kHourMs);
  const std::vector<Slot> row = {offline(day_start + 3 * kHourMs, kHourMs, "evening"), ordinary,
                                 offline(day_start, kHourMs, "morning")};
  const auto out = label_day_parts(row, seven_o_clock_day);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].delta, "lunch");
  EXPECT_EQ(out[1], ordinary);
  EXPECT_EQ(out[2], row[2]);
}

TEST(DayParts, UnreadableStartIsJudgedAtTheEpoch) {
  // A start that does not read is refused where records are read; the
  // engine saw such a start as the epoch, as this slot starts.
  Slot broken = make_slot("delta-0", "garbage");
  broken.assignee_id = "assignee-1";
  broken.delta = "lunch";
  // Starts at -1 so that a lookup that is never called cannot pass for one asked about the epoch.
  std::int64_t asked = -1;
  auto lookup = [&](std::string_view person, ZonedMs t) {
    EXPECT_EQ(person, "assignee-1");
    asked = t.ms();
    return DayWindow{ZonedMs(0), ZonedMs(0), ZonedMs(kDayMs)};
  };
  EXPECT_EQ(label_day_parts({broken}, lookup)[0].delta, "morning");
  EXPECT_EQ(asked, 0);
}

// Monday 00:00 is the start of its UTC day. The other slot runs from Sunday 23:00 to midnight and
// so ends exactly where the next day begins, which makes it "evening".
TEST(DayParts, WithoutDayStartHistoryTheDayIsTheUtcDay) {
  Slot at_midnight = offline(kMonday, kHourMs, "lunch");
  at_midnight.assignee_id = "nobody-with-history";
  Slot before_midnight = offline(kMonday - kHourMs, kHourMs, "lunch");
  before_midnight.assignee_id = "nobody-with-history";
  const auto out = label_day_parts(TeamCalendar(), {at_midnight, before_midnight});
  EXPECT_EQ(out[0].delta, "morning");
  EXPECT_EQ(out[1].delta, "evening");
}

}  // namespace
}  // namespace tidemarrow
