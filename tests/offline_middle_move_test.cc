/*
 * Checks moving a middle Offline slot, the one that touches neither end of the day. The target is
 * snapped to a quarter hour and held between obstacles, then the work is laid again around the new
 * place with its old idle gaps. A move that ends where it began must return the row untouched, and
 * any other kind of slot is refused.
 */
#include "timeline/math/offline/offline_middle_move.hh"

#include <gtest/gtest.h>

#include "offline_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_offline;

class MoveMiddleDelta : public EngineTest {
 protected:
  // With this day start, a slot at 07:00 is a morning and one that ends at 07:00 the next day is
  // an evening, which the rows below rely on.
  void SetUp() override {
    EngineTest::SetUp();
    cal.set_day_anchors("p1", {DayAnchor{ZonedMs(0), 7 * kHour}});  // days start at 07:00
  }
};

// In the first move 14:10 snaps to 14:15. From A's end at 10:00 to B's start at 13:00 are three
// hours, less the one-hour lunch, so B goes to 12:00. In the second, B's two hours run 10:00-10:30
// and, after the lunch, 11:30-13:00.
TEST_F(MoveMiddleDelta, MovesTheLunchAndReLaysTheWorkWithItsGaps) {
  const std::vector<Slot> row = numbered({off("m", at(0, 7), 120), slot("A", at(0, 9), 60), off("l", at(0, 12), 60),
                                          slot("B", at(0, 13), 60), off("e", at(0, 20), 11 * 60)});
  // B started an hour after A ended, counting the lunch out: it keeps that hour.
  EXPECT_EQ(dumped(move_middle_delta(cal, holes, row, "l", at(0, 14, 10), at(0, 6))),
            "Mon 07:00-09:00 m blocked morning\n"
            "Mon 09:00-10:00 A pending\n"
            "Mon 12:00-13:00 B pending\n"
            "Mon 14:15-15:15 l blocked lunch\n"
            "Mon 20:00-Tue 07:00 e blocked evening\n");
  // Nothing is re-laid into the past: A (before now, rounded up) stays, and
  // B keeps its two working hours of lead counted from 10:00.
  EXPECT_EQ(dumped(move_middle_delta(cal, holes, row, "l", at(0, 10, 30), at(0, 9, 50))),
            "Mon 07:00-09:00 m blocked morning\n"
            "Mon 09:00-10:00 A pending\n"
            "Mon 10:30-11:30 l blocked lunch\n"
            "Mon 13:00-14:00 B pending\n"
            "Mon 20:00-Tue 07:00 e blocked evening\n");
}

TEST_F(MoveMiddleDelta, StopsAtObstaclesAndKeepsAQuarterHourFromTheDayEdges) {
  const std::vector<Slot> with_lock{off("l", at(0, 12), 60), locked(slot("L", at(0, 16), 60)),
                                    off("e", at(0, 20), 11 * 60)};
  // The target lies beyond L, so the lunch stops with its end at L's start, 16:00, and doesn't
  // jump over it.
  EXPECT_EQ(dumped(move_middle_delta(cal, holes, with_lock, "l", at(0, 17), at(0, 6))),
            "Mon 15:00-16:00 l blocked lunch\n"
            "Mon 16:00-17:00 L pending locked\n"
            "Mon 20:00-Tue 07:00 e blocked evening\n");
  const std::vector<Slot> no_morning{off("l", at(0, 12), 60), off("e", at(0, 20), 11 * 60)};
  // A slot starting right at 07:00 would be a morning, so the lunch is held a quarter hour later
  // and stays a middle one.
  EXPECT_EQ(dumped(move_middle_delta(cal, holes, no_morning, "l", at(0, 7), at(0, 6))),
            "Mon 07:15-08:15 l blocked lunch\n"
            "Mon 20:00-Tue 07:00 e blocked evening\n");
  // The same rule at the other end: the lunch must end by 06:45, so the 06:30 target becomes
  // 05:45.
  const std::vector<Slot> no_evening{off("l", at(0, 12), 60)};
  EXPECT_EQ(dumped(move_middle_delta(cal, holes, no_evening, "l", at(1, 6, 30), at(0, 6))),
            "Tue 05:45-06:45 l blocked lunch\n");
}

TEST_F(MoveMiddleDelta, NoRoomOrNoChangeLeavesTheRowUnchanged) {
  // The morning ends at 12:00 and the evening starts at 13:00, so the hour between them fits the
  // lunch only where it already is.
  const std::vector<Slot> row{off("l", at(0, 12), 60), off("m", at(0, 7), 300), off("e", at(0, 13), 18 * 60)};
  Result<std::vector<Slot>> out = move_middle_delta(cal, holes, row, "l", at(0, 15), at(0, 6));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out, row);
  const std::vector<Slot> roomy{off("l", at(0, 12), 60), off("e", at(0, 20), 11 * 60)};
  // 12:07 snaps back to 12:00, so this counts as no move.
  out = move_middle_delta(cal, holes, roomy, "l", at(0, 12, 7), at(0, 6));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out, roomy);
}

TEST_F(MoveMiddleDelta, Refusals) {
  const std::vector<Slot> row{off("m", at(0, 7), 120), slot("A", at(0, 9), 60), off("e", at(0, 20), 11 * 60)};
  EXPECT_EQ(dumped(move_middle_delta(cal, holes, row, "x", at(0, 10), at(0, 6))), "error: Slot not found");
  // A is work, not an Offline slot, yet it gets the same message as the two outer parts.
  for (const char* id : {"m", "e", "A"}) {
    EXPECT_EQ(dumped(move_middle_delta(cal, holes, row, id, at(0, 10), at(0, 6))), "error: Only a middle Delta can be moved")
        << id;
  }
}

}  // namespace
}  // namespace tidemarrow
