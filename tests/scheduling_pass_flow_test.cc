#include "timeline/math/pass/scheduling_pass_flow.hh"

#include <gtest/gtest.h>

#include "support/scheduling_fixtures.hh"
#include "timeline/math/pass/scheduling_pass.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

class SchedulingFlowTest : public EngineTest {};

TEST_F(SchedulingFlowTest, SettlesCollidingFixedSlots) {
  struct Case {
    const char* name;
    std::vector<Slot> row;
    std::vector<std::string> pinned;
    std::string expected;
  };
  const Slot d1 = slot("d1", at(0, 9), 60, SlotStatus::Done);
  const Slot d2 = slot("d2", at(0, 9, 30), 60, SlotStatus::Done);
  const std::vector<Case> cases = {
      {"the later of two overlapping done slots moves behind the other",
       {d2, d1},
       {},
       "Mon 09:00-10:00 d1 done\nMon 10:00-11:00 d2 done\n"},
      {"a pinned one gives way although it started first",
       {d1, d2},
       {"d1"},
       "Mon 09:30-10:30 d2 done\nMon 10:30-11:30 d1 done\n"},
      {"equal starts: the larger sortOrder moves",
       {with_order(slot("b", at(0, 9), 30, SlotStatus::Done), 1),
        with_order(slot("a", at(0, 9), 30, SlotStatus::Done), 2)},
       {},
       "Mon 09:00-09:30 b done\nMon 09:30-10:00 a done\n"},
      {"equal starts and orders: the later in row order moves",
       {slot("b", at(0, 9), 30, SlotStatus::Done), slot("a", at(0, 9), 30, SlotStatus::Done)},
       {},
       "Mon 09:00-09:30 b done\nMon 09:30-10:00 a done\n"},
      {"a done slot inside Offline time stays",
       {offline("off", at(0, 8), 120), slot("w", at(0, 9), 30, SlotStatus::Done)},
       {},
       "Mon 08:00-10:00 off blocked offline\nMon 09:00-09:30 w done\n"},
      {"two overlapping Offline slots do collide",
       {offline("o2", at(0, 9), 60), offline("o1", at(0, 8), 120)},
       {},
       "Mon 08:00-10:00 o1 blocked offline\nMon 10:00-11:00 o2 blocked offline\n"},
      {"slots are settled by start: each one moves past what is already placed",
       {slot("a", at(0, 9), 60, SlotStatus::Done), slot("b", at(0, 10), 60, SlotStatus::Missed),
        locked(slot("c", at(0, 9, 30), 30))},
       {},
       "Mon 09:00-10:00 a done\nMon 10:00-10:30 c pending locked\nMon 10:30-11:30 b missed\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(dump_row(schedule_rows(cal, holes, c.row, c.pinned)), c.expected) << c.name;
}

TEST_F(SchedulingFlowTest, AMovedFixedSlotGetsItsEffectiveLength) {
  const std::vector<Slot> row = {slot("a", at(0, 9), 60, SlotStatus::Done),
                                 slot("b", at(0, 9), 5, SlotStatus::Done)};
  const FixedPlacement placed = place_fixed_slots(row, {}, {});
  ASSERT_EQ(placed.moved.size(), 1u);
  ASSERT_TRUE(placed.moved.contains(1));
  EXPECT_EQ(testing::text_of(placed.moved.at(1).start_at), "2026-01-05T10:00:00.000Z");
  EXPECT_EQ(testing::text_of(placed.moved.at(1).end_at), "2026-01-05T10:15:00.000Z");
  EXPECT_EQ(placed.moved.at(1).duration_ms, 15 * kMin);
  EXPECT_EQ(placed.cutting, std::vector<Span>{});
  EXPECT_EQ(placed.skipped, (std::vector<Span>{{at(0, 9), at(0, 10)}, {at(0, 10), at(0, 10, 15)}}));
}

TEST_F(SchedulingFlowTest, SortsObstaclesIntoCuttingAndSkipped) {
  const std::vector<Slot> row = {locked(slot("l", at(0, 8), 60, SlotStatus::Done)),
                                 slot("b", at(0, 10), 60, SlotStatus::Blocked),
                                 slot("r", at(0, 12), 60, SlotStatus::Reserved),
                                 slot("m", at(0, 14), 60, SlotStatus::Missed), slot("p", at(0, 16), 60)};
  const FixedPlacement placed = place_fixed_slots(row, {}, IdSet{});
  EXPECT_EQ(placed.cutting,
            (std::vector<Span>{{at(0, 8), at(0, 9)}, {at(0, 10), at(0, 11)}, {at(0, 12), at(0, 13)}}));
  EXPECT_EQ(placed.skipped, (std::vector<Span>{{at(0, 14), at(0, 15)}}));
}

TEST_F(SchedulingFlowTest, FlowsMovableWorkInRowOrder) {
  struct Case {
    const char* name;
    std::vector<Slot> row;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a slot behind the work before it starts at its end; a later one keeps its gap",
       {slot("a", at(0, 8), 120), slot("b", at(0, 9), 30), slot("c", at(0, 11), 30)},
       "Mon 08:00-10:00 a pending\nMon 10:00-10:30 b pending\nMon 11:00-11:30 c pending\n"},
      {"a slot is cut around a locked slot",
       {slot("a", at(0, 9), 180), locked(slot("l", at(0, 10), 60))},
       "Mon 09:00-10:00 a pending\nMon 10:00-11:00 l pending locked\nMon 11:00-13:00 a~Mon11:00 pending of "
       "a\n"},
      {"a slot put on a Saturday stays and runs on through the weekend",
       {slot("sat", at(5, 22), 4 * 60)},
       "Sat 22:00-Sun 02:00 sat pending\n"},
      {"a slot pushed onto a Saturday starts on Monday",
       {slot("fri", at(4, 20), 4 * 60), slot("next", at(4, 20), 60)},
       "Fri 20:00-Sat 00:00 fri pending\nMon+1w 00:00-01:00 next pending\n"},
      {"a piece that would overlap done work is moved past it whole",
       {slot("a", at(0, 9), 120), slot("d", at(0, 10), 30, SlotStatus::Done)},
       "Mon 10:00-10:30 d done\nMon 10:30-12:30 a pending\n"},
      {"a pushed piece that would overlap done work is moved past it whole",
       {slot("a", at(0, 8), 60), slot("b", at(0, 8), 120), slot("d", at(0, 10), 30, SlotStatus::Done)},
       "Mon 08:00-09:00 a pending\nMon 10:00-10:30 d done\nMon 10:30-12:30 b pending\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(dump_row(schedule_rows(cal, holes, c.row, {})), c.expected) << c.name;
}

TEST_F(SchedulingFlowTest, WorkStartedInsideOfflineTimeStaysAndIsPassedWhole) {
  const std::vector<Slot> row = {
      offline("night", at(0, 0), 9 * 60),
      slot("early", at(0, 8), 120, SlotStatus::Started),  // runs on past the night's end
      slot("next", at(0, 9), 60),
      slot("later", at(0, 12), 60),
  };
  EXPECT_EQ(dump_row(schedule_rows(cal, holes, row, {})),
            "Mon 00:00-09:00 night blocked offline\n"
            "Mon 08:00-10:00 early started\n"
            "Mon 10:00-11:00 next pending\n"
            "Mon 12:00-13:00 later pending\n");
}

TEST_F(SchedulingFlowTest, AMovableSlotEarlierInTimeIsMovedPastStartedOfflineWork) {
  // In row order the movable slot comes first, so the cursor does not help:
  // the skipped span moves it past the started work whole.
  const std::vector<Slot> row = {
      slot("m", at(0, 7), 120),
      offline("night", at(0, 0), 9 * 60),
      slot("early", at(0, 8), 90, SlotStatus::Started),
  };
  EXPECT_EQ(dump_row(schedule_rows(cal, holes, row, {})),
            "Mon 00:00-09:00 night blocked offline\n"
            "Mon 08:00-09:30 early started\n"
            "Mon 09:30-11:30 m pending\n");
}

TEST_F(SchedulingFlowTest, AnUnreadableStartCountsAsTheEpoch) {
  // A start that does not read is refused where records are read; the
  // engine counted it as the epoch, where this one is.
  Slot s = slot("x", ZonedMs(0), 60);
  const std::vector<Slot> out = schedule_rows(cal, holes, {s}, {});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(testing::text_of(out[0].start_at), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(testing::text_of(out[0].end_at), "1970-01-01T01:00:00.000Z");
}

}  // namespace
}  // namespace tidemarrow
