#include "timeline/math/pass/scheduling_pass_flow.hh"

#include <gtest/gtest.h>

#include "support/scheduling_fixtures.hh"
#include "timeline/math/pass/scheduling_pass.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

class SchedulingFlowTest : public EngineTest {};

// How fixed slots settle and movable work flows is checked from the layout
// cases shared with the page (web/src/timeline/layout/cases/pieces.json).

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
