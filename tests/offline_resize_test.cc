/*
 * Checks setting one Offline part of a day to a new length while another part makes up the
 * difference, so that the day's Offline total stays the same. Which part pays depends on the one
 * being resized and on now: the evening pays for the morning and the lunch, while the evening
 * itself is paid for by the morning until the day begins and by a middle part after that. If no
 * part can pay, the row comes back unchanged or the call is refused.
 */
#include "timeline/math/offline/offline_resize.hh"

#include <gtest/gtest.h>

#include "offline_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_offline;

class ResizeOfflinePart : public EngineTest {};

std::vector<Slot> day() { return {off("m", at(0, 0), 7 * 60), off("l", at(0, 12), 60), off("e", at(0, 18), 6 * 60)}; }

struct ResizeCase {
  const char* name;
  std::vector<Slot> row;
  const char* id;
  Duration length;
  ZonedMs now;
  const char* want;
};

TEST_F(ResizeOfflinePart, AnotherPartOfTheDayCompensates) {
  const std::vector<Slot> no_lunch{off("m", at(0, 0), 7 * 60), off("e", at(0, 18), 6 * 60)};
  // The total stays at 14 hours in the rows from day(), 13 without a lunch and 24 for the
  // whole-day slot. Lengths round to the nearest quarter hour, with the half going up: 400,000 ms
  // is 6 min 40 s and becomes zero, which removes the lunch and gives its hour to the evening,
  // while 450,000 ms is exactly 7 min 30 s and becomes 15 minutes, so the evening gains only 45.
  const std::vector<ResizeCase> cases{
      {"the evening gives the morning its time", day(), "m", 7 * kHour + 30 * kMin, at(-1, 12),
       "Mon 00:00-07:30 m blocked morning\nMon 12:00-13:00 l blocked lunch\nMon 18:30-Tue 00:00 e blocked evening\n"},
      {"a lunch is evened out by the evening, never the morning", day(), "l", 90 * kMin, at(-1, 12),
       "Mon 00:00-07:00 m blocked morning\nMon 12:00-13:30 l blocked lunch\nMon 18:30-Tue 00:00 e blocked evening\n"},
      {"before the day the morning evens out the evening", day(), "e", 7 * kHour, at(0, 0),
       "Mon 00:00-06:00 m blocked morning\nMon 12:00-13:00 l blocked lunch\nMon 17:00-Tue 00:00 e blocked evening\n"},
      {"after the morning the next middle part evens out the evening", day(), "e", 7 * kHour, at(0, 10),
       "Mon 00:00-07:00 m blocked morning\nMon 17:00-Tue 00:00 e blocked evening\n"},
      {"no middle part yet: a shrinking evening makes one at 14:00", no_lunch, "e", 5 * kHour, at(0, 10),
       "Mon 00:00-07:00 m blocked morning\n"
       "Mon 14:00-15:00 delta-row-p1-Mon00:00-lunch blocked lunch\n"
       "Mon 19:00-Tue 00:00 e blocked evening\n"},
      {"400,000 ms rounds to nothing", day(), "l", Duration(400'000), at(-1, 12),
       "Mon 00:00-07:00 m blocked morning\nMon 17:00-Tue 00:00 e blocked evening\n"},
      {"450,000 ms rounds up to a quarter hour", day(), "l", Duration(450'000), at(-1, 12),
       "Mon 00:00-07:00 m blocked morning\nMon 12:00-12:15 l blocked lunch\nMon 17:15-Tue 00:00 e blocked evening\n"},
      {"a negative length counts as nothing", day(), "l", -kHour, at(-1, 12),
       "Mon 00:00-07:00 m blocked morning\nMon 17:00-Tue 00:00 e blocked evening\n"},
      {"a whole-day slot is the morning part", {off("all", at(0, 0), 24 * 60)}, "all", 23 * kHour, at(-1, 12),
       "Mon 00:00-23:00 all blocked morning\n"
       "Mon 23:00-Tue 00:00 delta-row-p1-Mon00:00-evening blocked evening\n"},
  };
  for (const ResizeCase& c : cases) {
    const Result<std::vector<Slot>> out = resize_offline_part(cal, holes, c.row, c.id, c.length, c.now);
    // An ASSERT in the loop leaves the whole test, so an error here also skips the cases after it.
    ASSERT_TRUE(out.ok()) << c.name << ": " << out.error_text();
    EXPECT_EQ(dump(*out), c.want) << c.name;
  }
}

// At 10:00 the morning is past and there is no lunch to shorten, so the extra hour can't be paid
// for. That is a success with the same row, not an error; the opposite change, a shrinking
// evening, can go through because it makes a new lunch.
TEST_F(ResizeOfflinePart, AGrowingEveningWithNoPartToTakeFromChangesNothing) {
  const std::vector<Slot> no_lunch{off("m", at(0, 0), 7 * 60), off("e", at(0, 18), 6 * 60)};
  const Result<std::vector<Slot>> out = resize_offline_part(cal, holes, no_lunch, "e", 7 * kHour, at(0, 10));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out, no_lunch);
}

TEST_F(ResizeOfflinePart, Refusals) {
  const std::vector<Slot> with_work{off("m", at(0, 0), 7 * 60), off("l", at(0, 12), 60), off("e", at(0, 18), 6 * 60),
                                    slot("A", at(0, 9), 60)};
  // A new middle part would start at 14:00, so with now at 14:00 a shrinking evening can no longer
  // hand its time to one and is refused.
  const std::vector<Slot> no_lunch{off("m", at(0, 0), 7 * 60), off("e", at(0, 18), 6 * 60)};
  struct Refusal {
    std::vector<Slot> row;
    const char* id;
    ZonedMs now;
    const char* text;
  };
  // All cases ask for five hours, which would shorten the six-hour evening. In with_work the lunch
  // ended at 13:00, so by 15:00 it can't take the hour.
  const std::vector<Refusal> cases{
      {with_work, "nope", at(0, 10), "Slot not found"},
      {with_work, "A", at(0, 10), "Not an Offline slot"},
      {with_work, "e", at(0, 15), "The morning and middle Deltas are over: the evening one can't change now"},
      {no_lunch, "e", at(0, 14), "The morning and middle Deltas are over: the evening one can't change now"},
  };
  for (const Refusal& c : cases) {
    const Result<std::vector<Slot>> out = resize_offline_part(cal, holes, c.row, c.id, 5 * kHour, c.now);
    // Without this check, a call that wrongly succeeds would go on to the error text of a result
    // that has none.
    ASSERT_FALSE(out.ok()) << c.text;
    EXPECT_EQ(out.error_text(), c.text);
  }
}

}  // namespace
}  // namespace tidemarrow
