/*
 * Checks cutting one Offline slot in two and joining two that touch. Both operations return a
 * whole new row or an error text, and the tests compare its dump, so order, ids and kinds are
 * checked together. Kinds are worked out again from where each resulting slot lies in the day.
 */
#include "timeline/math/offline/offline_split_merge.hh"

#include <gtest/gtest.h>

#include "offline_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_offline;

class SplitOfflineSlot : public EngineTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, and the anchor is then added to the calendar. With days starting
    // at 07:00, the 13-hour slot from 18:00 ends exactly at the next day start.
    EngineTest::SetUp();
    cal.set_day_anchors("p1", {DayAnchor{ZonedMs(0), 7 * kHour}});  // days start at 07:00
  }
  const std::vector<Slot> row_{off("e", at(0, 18), 13 * 60), slot("A", at(0, 9), 60)};
};

TEST_F(SplitOfflineSlot, CutsAtTheNearestQuarterHourFromTheDayStart) {
  // 21:05 rounds down to 21:00, while 21:08 below is past the midpoint and rounds up to 21:15. The
  // first part keeps the id and becomes a lunch, as it no longer reaches the day start; the second
  // does reach it and is the evening.
  const Result<std::vector<Slot>> out = split_offline_slot(cal, row_, "e", at(0, 21, 5));
  EXPECT_EQ(dumped(out),
            "Mon 09:00-10:00 A pending\n"
            "Mon 18:00-21:00 e blocked lunch\n"
            "Mon 21:00-Tue 07:00 delta-row-p1-Mon21:00 blocked evening\n");
  ASSERT_TRUE(out.ok());
  // The input row lists the later slot first, so this also shows that the result is sorted by
  // start and renumbered from 0.
  EXPECT_EQ((std::vector<std::int64_t>{(*out)[0].sort_order, (*out)[1].sort_order, (*out)[2].sort_order}),
            (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_EQ(dumped(split_offline_slot(cal, row_, "e", at(0, 21, 8))),
            "Mon 09:00-10:00 A pending\n"
            "Mon 18:00-21:15 e blocked lunch\n"
            "Mon 21:15-Tue 07:00 delta-row-p1-Mon21:15 blocked evening\n");
}

TEST_F(SplitOfflineSlot, ATakenIdGetsAnX) {
  std::vector<Slot> row = row_;
  // Occupies the id that the second part would get, which is built from the cut time in
  // milliseconds. The slot lies on another day, so only its id gets in the way.
  row.push_back(off("delta-row-p1-" + std::to_string(at(0, 21).ms()), at(1, 12), 60));
  const Result<std::vector<Slot>> out = split_offline_slot(cal, row, "e", at(0, 21));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ((*out)[2].id, "delta-row-p1-" + std::to_string(at(0, 21).ms()) + "x");
}

TEST_F(SplitOfflineSlot, Refusals) {
  EXPECT_EQ(dumped(split_offline_slot(cal, row_, "A", at(0, 9, 30))), "error: Not an Offline slot");
  EXPECT_EQ(dumped(split_offline_slot(cal, row_, "x", at(0, 9, 30))), "error: Not an Offline slot");
  // Start, end and a time before the slot would leave an empty part or miss the slot. 18:05 lies
  // inside but rounds to 18:00, so the check must come after the rounding.
  for (const ZonedMs t : {at(0, 18), at(1, 7), at(0, 17), at(0, 18, 5)}) {
    EXPECT_EQ(dumped(split_offline_slot(cal, row_, "e", t)), "error: Split inside the Offline slot");
  }
}

class MergeOfflineSlots : public EngineTest {};

TEST_F(MergeOfflineSlots, JoinsTouchingSlotsIntoTheEarlierOne) {
  const std::vector<Slot> row{off("l", at(0, 12), 60), off("x", at(0, 13), 30), off("e", at(0, 18), 6 * 60),
                              off("l2", at(0, 17), 60)};
  // The later slot is named first, yet the earlier one keeps its id: the order of the arguments
  // doesn't matter.
  EXPECT_EQ(dumped(merge_offline_slots(cal, row, "x", "l")),
            "Mon 12:00-13:30 l blocked lunch\n"
            "Mon 17:00-18:00 l2 blocked lunch\n"
            "Mon 18:00-Tue 00:00 e blocked evening\n");
  // The joined slot keeps the id l2 but turns from lunch into evening, because it now ends at
  // midnight.
  EXPECT_EQ(dumped(merge_offline_slots(cal, row, "l2", "e")),
            "Mon 12:00-13:00 l blocked lunch\n"
            "Mon 13:00-13:30 x blocked lunch\n"
            "Mon 17:00-Tue 00:00 l2 blocked evening\n");
}

TEST_F(MergeOfflineSlots, OnlyTouchingSlotsOfOneDayMerge) {
  const std::vector<Slot> row{off("l", at(0, 12), 60), off("gap", at(0, 13, 15), 30), off("e", at(0, 18), 6 * 60),
                              off("m2", at(1, 0), 60), slot("A", at(0, 13), 15)};
  // In turn: a 15-minute gap, slots that touch at midnight but belong to different days, a work
  // slot that touches, and an unknown id in either place.
  for (const auto& [a, b] : std::vector<std::pair<const char*, const char*>>{
           {"l", "gap"}, {"e", "m2"}, {"l", "A"}, {"l", "missing"}, {"missing", "l"}}) {
    EXPECT_EQ(dumped(merge_offline_slots(cal, row, a, b)), "error: Only Offline slots that touch can be merged")
        << a << b;
  }
}

}  // namespace
}  // namespace tidemarrow
