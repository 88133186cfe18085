/*
 * Checks how one day's Offline is split into a morning, an evening and middle parts, and how time
 * is moved between them. day_offline_parts finds the parts. lay_day_offline ends the morning at
 * the moment work starts and evens that out in the evening, while relay_day_parts changes one
 * named part and gives the difference to another. Time is exchanged rather than lost: an hour
 * taken from one part turns up in the other, as far as free room allows.
 */
#include "timeline/math/offline/offline_day_parts.hh"

#include <gtest/gtest.h>

#include "offline_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_offline;

class DayOfflineParts : public EngineTest {};

// Both m and m2 start at midnight, but a day has one morning, so m2 falls to the middle parts.
// Those come sorted by start, unlike the row. The slot at the next midnight belongs to the
// following day.
TEST_F(DayOfflineParts, SortsTheDaysPartsByPosition) {
  const std::vector<Slot> row{off("l2", at(0, 15), 30), off("e", at(0, 18), 6 * 60), off("m", at(0, 0), 7 * 60),
                              off("m2", at(0, 0), 30),  off("l1", at(0, 12), 60),   off("other", at(1, 0), 60)};
  const DayParts parts = day_offline_parts(cal, row, at(0, 0));
  ASSERT_TRUE(parts.morning && parts.evening);
  EXPECT_EQ(parts.morning->id, "m");
  EXPECT_EQ(parts.evening->id, "e");
  EXPECT_EQ(ids_of(parts.middle), (std::vector<std::string>{"m2", "l1", "l2"}));
  EXPECT_EQ(parts.next_start, at(1, 0));
}

// With a 07:00 day start, the slot 00:00-07:00 belongs to the day that began on Sunday at 07:00
// and is its evening. Asking with midnight, which is no day start here, finds no parts.
TEST_F(DayOfflineParts, OnlySlotsOfThatDayWindowArePartsOfIt) {
  cal.set_day_anchors("p1", {DayAnchor{ZonedMs(0), 7 * kHour}});
  const std::vector<Slot> row{off("night", at(0, 0), 7 * 60)};
  const DayParts midnight = day_offline_parts(cal, row, at(0, 0));
  EXPECT_FALSE(midnight.morning || midnight.evening);
  EXPECT_TRUE(midnight.middle.empty());
  const DayParts seven = day_offline_parts(cal, row, at(-1, 7));
  ASSERT_TRUE(seven.evening);
  EXPECT_EQ(seven.next_start, at(0, 7));
}

// With no slot there is no person whose day start could be looked up, so the day simply lasts 24
// hours.
TEST_F(DayOfflineParts, EmptyRowEndsOneDayLater) {
  EXPECT_EQ(day_offline_parts(cal, {}, at(0, 0)).next_start, at(1, 0));
}

class LayDayOffline : public EngineTest {};

struct LayCase {
  const char* name;
  std::vector<Slot> row;
  ZonedMs moment;
  const char* want;
};

// A start at 06:00 should give the evening an hour, but a lunch until 16:30 leaves only 30 free
// minutes before 17:00. The morning then ends at 06:30, so that no Offline time is lost. A start
// at 00:00 moves all 7 hours, the evening begins at 10:00 and the empty morning is dropped. With
// no evening, the freed hour becomes a new slot 23:00-00:00.
TEST_F(LayDayOffline, TheMorningEndsWhenWorkStartsAndTheEveningEvensItOut) {
  const std::vector<LayCase> cases{
      {"later start takes from the evening", {off("m", at(0, 0), 7 * 60), off("e", at(0, 17), 7 * 60)}, at(0, 8),
       "Mon 00:00-08:00 m blocked morning\n"
       "Mon 18:00-Tue 00:00 e blocked evening\n"},
      {"earlier start gives to the evening", {off("m", at(0, 0), 7 * 60), off("e", at(0, 17), 7 * 60)}, at(0, 6),
       "Mon 00:00-06:00 m blocked morning\n"
       "Mon 16:00-Tue 00:00 e blocked evening\n"},
      {"the evening only grows into free room",
       {off("m", at(0, 0), 7 * 60), off("l", at(0, 15), 90), off("e", at(0, 17), 7 * 60)}, at(0, 6),
       "Mon 00:00-06:30 m blocked morning\n"
       "Mon 15:00-16:30 l blocked lunch\n"
       "Mon 16:30-Tue 00:00 e blocked evening\n"},
      {"work at the day start removes the morning", {off("m", at(0, 0), 7 * 60), off("e", at(0, 17), 7 * 60)},
       at(0, 0), "Mon 10:00-Tue 00:00 e blocked evening\n"},
      {"no evening: a later start has no time to take", {off("m", at(0, 0), 7 * 60)}, at(0, 8),
       "Mon 00:00-07:00 m blocked lunch\n"},
      {"no evening: an earlier start makes one from the morning", {off("m", at(0, 0), 7 * 60)}, at(0, 6),
       "Mon 00:00-06:00 m blocked morning\n"
       "Mon 23:00-Tue 00:00 delta-row-p1-Mon00:00-evening blocked evening\n"},
  };
  for (const LayCase& c : cases) {
    EXPECT_EQ(dump(lay_day_offline(cal, holes, c.row, at(0, 0), c.moment)), c.want) << c.name;
  }
}

// The morning can't grow to 10:00 across the locked 07:00-09:00 slot. The change is given up as a
// whole, and even the order of the row stays as it was.
TEST_F(LayDayOffline, AFixedSlotInTheWayLeavesTheRowUnchanged) {
  const std::vector<Slot> row{off("e", at(0, 17), 7 * 60), off("m", at(0, 0), 7 * 60),
                              locked(slot("T", at(0, 7), 120))};
  EXPECT_EQ(lay_day_offline(cal, holes, row, at(0, 0), at(0, 10)), row);
  const std::vector<Slot> nothing{slot("A", at(0, 9), 60)};
  EXPECT_EQ(lay_day_offline(cal, holes, nothing, at(0, 0), at(0, 10)), nothing);
}

// The longer morning covers A, which can move and so restarts at 08:00 with its full hour.
TEST_F(LayDayOffline, WorkCoveredByAGrownPartIsLaidOutAgain) {
  const std::vector<Slot> row{off("m", at(0, 0), 7 * 60), slot("A", at(0, 7), 60), off("e", at(0, 17), 7 * 60)};
  EXPECT_EQ(dump(lay_day_offline(cal, holes, row, at(0, 0), at(0, 8))),
            "Mon 00:00-08:00 m blocked morning\n"
            "Mon 08:00-09:00 A pending\n"
            "Mon 18:00-Tue 00:00 e blocked evening\n");
}

class RelayDayParts : public EngineTest {};

// The morning gives up its last hour and the evening starts at 16:00 instead of 17:00. A and B
// both move an hour earlier, so the free hour between them stays. The last argument is the current
// time: at 07:00 the old end, 09:00, is still ahead, at 09:30 it is not.
TEST_F(RelayDayParts, AShrinkingMorningPullsTheFollowingWorkForwardWithItsGaps) {
  const std::vector<Slot> row = numbered({off("m", at(0, 0), 9 * 60), slot("A", at(0, 9), 60),
                                          slot("B", at(0, 11), 60), off("e", at(0, 17), 7 * 60)});
  const DayParts parts = day_offline_parts(cal, row, at(0, 0));
  const std::vector<Slot> out =
      relay_day_parts(cal, holes, row, at(0, 0), morning_part_reference(parts, at(0, 0)), evening_part_reference(parts),
                      -kHour, row[0], RelayAfterShrink::Yes, at(0, 7));
  EXPECT_EQ(dump(out),
            "Mon 00:00-08:00 m blocked morning\n"
            "Mon 08:00-09:00 A pending\n"
            "Mon 10:00-11:00 B pending\n"
            "Mon 16:00-Tue 00:00 e blocked evening\n");
  // Once the old end has passed, the work stays where it is.
  const std::vector<Slot> late =
      relay_day_parts(cal, holes, row, at(0, 0), morning_part_reference(parts, at(0, 0)), evening_part_reference(parts),
                      -kHour, row[0], RelayAfterShrink::Yes, at(0, 9, 30));
  EXPECT_EQ(dump(late),
            "Mon 00:00-08:00 m blocked morning\n"
            "Mon 09:00-10:00 A pending\n"
            "Mon 11:00-12:00 B pending\n"
            "Mon 16:00-Tue 00:00 e blocked evening\n");
}

TEST_F(RelayDayParts, AMissingMiddlePartIsMadeFromTheTemplate) {
  const std::vector<Slot> row{off("m", at(0, 0), 7 * 60), off("e", at(0, 17), 7 * 60)};
  const DayParts parts = day_offline_parts(cal, row, at(0, 0));
  // This reference has no slot, only a place and a kind. The hour the evening loses therefore
  // becomes a new slot at 14:00, with an id made from the day start and "lunch".
  const DayPartRef lunch{std::nullopt, at(0, 14), DayPartKind::Middle, false};
  const std::vector<Slot> out = relay_day_parts(cal, holes, row, at(0, 0), evening_part_reference(parts), lunch, -kHour,
                                                row[1], RelayAfterShrink::Yes, at(0, 12));
  EXPECT_EQ(dump(out),
            "Mon 00:00-07:00 m blocked morning\n"
            "Mon 14:00-15:00 delta-row-p1-Mon00:00-lunch blocked lunch\n"
            "Mon 18:00-Tue 00:00 e blocked evening\n");
  // The dumped text doesn't show titles, so the new slot's title is checked separately.
  EXPECT_EQ(out[1].title, "Offline");
}

}  // namespace
}  // namespace tidemarrow
