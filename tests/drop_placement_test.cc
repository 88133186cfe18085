#include "timeline/math/slots/drop_placement.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/scheduling_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

std::vector<std::string> sorted_ids(const IdSet& ids) {
  std::vector<std::string> out(ids.begin(), ids.end());
  std::sort(out.begin(), out.end());
  return out;
}

class PlanDrop : public EngineTest {};

TEST_F(PlanDrop, ThePointerAtTheMidpointCountsAsTheSecondHalf) {
  const std::vector<Slot> row = {slot("T", at(0, 10), 60), slot("S", at(0, 14), 10)};
  const Slot dropped = slot("X", at(0, 8), 30);
  struct Case {
    ZonedMs pointer;
    std::optional<std::string> target;
    bool after;
    ZonedMs start;
  };
  const Case cases[] = {
      {at(0, 10), "T", false, at(0, 10)},
      {at(0, 10, 30) - Duration(1), "T", false, at(0, 10)},
      {at(0, 10, 30), "T", true, at(0, 11)},  // the midpoint itself: behind the target
      {at(0, 11) - Duration(1), "T", true, at(0, 11)},
      {at(0, 11), std::nullopt, false, at(0, 10)},  // the end is not part of the span
      // A 10-minute slot counts as 15 minutes: its midpoint is 7.5 minutes in.
      {at(0, 14, 7) + Duration(29'999), "S", false, at(0, 14)},
      {at(0, 14, 7) + Duration(30'000), "S", true, at(0, 14, 15)},
  };
  for (const Case& c : cases) {
    // Dropped at the target's start, so the start only moves when it goes behind.
    const ZonedMs drop_start = c.target == "S" ? at(0, 14) : at(0, 10);
    const DropPlan plan = plan_drop(row, dropped, drop_start, c.pointer);
    EXPECT_EQ(plan.target_id, c.target) << day_time(c.pointer);
    EXPECT_EQ(plan.after_target, c.after) << day_time(c.pointer);
    EXPECT_EQ(plan.start_ms, c.start) << day_time(c.pointer);
  }
}

TEST_F(PlanDrop, OnlyMovableWorkOfAnotherTaskCanBeATarget) {
  const Slot dropped = slot("X", at(0, 8), 30);
  const std::vector<Slot> under_pointer = {
      locked(slot("L", at(0, 10), 60)),
      slot("D", at(0, 10), 60, SlotStatus::Done),
      slot("B", at(0, 10), 60, SlotStatus::Blocked),
      slot("R", at(0, 10), 60, SlotStatus::Reserved),
      slot("M", at(0, 10), 60, SlotStatus::Missed),
      offline("O", at(0, 10), 60),
      piece_of(slot("X~2", at(0, 10), 60), "X"),
  };
  for (const Slot& s : under_pointer) {
    const DropPlan plan = plan_drop({s}, dropped, at(0, 8), at(0, 10, 45));
    EXPECT_EQ(plan.target_id, std::nullopt) << s.id;
    EXPECT_EQ(plan.start_ms, at(0, 8)) << s.id;
  }
}

TEST_F(PlanDrop, CandidatesThatStartBeforeTheDropGoAheadUntilNothingChanges) {
  const Slot dropped = slot("X", at(0, 8), 30);
  const ZonedMs free_time = at(0, 18);
  struct Case {
    const char* name;
    std::vector<Slot> row;
    ZonedMs drop_start;
    ZonedMs start;
    std::vector<std::string> ahead;
  };
  Slot unreadable = slot("U", at(0, 6), 60);
  // A start that does not read is refused where records are read; the
  // engine counted it as the epoch, where this one is.
  unreadable.start_at = ZonedMs(0);
  const Case cases[] = {
      {"a chain stops at a candidate that starts at the new start",
       {slot("A", at(0, 9), 60), slot("B", at(0, 10), 60)}, at(0, 9, 30), at(0, 10), {"A"}},
      {"an overlapping candidate is taken in the next pass",
       {slot("A", at(0, 9), 60), slot("B", at(0, 9, 45), 60)}, at(0, 9, 30), at(0, 10, 45), {"A", "B"}},
      {"a candidate that ended before the drop goes ahead without moving it",
       {slot("A", at(0, 7), 60)}, at(0, 9), at(0, 9), {"A"}},
      {"a candidate starting exactly at the drop start stays behind",
       {slot("A", at(0, 9), 60)}, at(0, 9), at(0, 9), {}},
      {"a start that does not read counts as 0", {unreadable}, at(0, 9), at(0, 9), {"U"}},
      {"fixed slots never join the ahead set", {locked(slot("L", at(0, 8), 120))}, at(0, 9), at(0, 9), {}},
  };
  for (const Case& c : cases) {
    const DropPlan plan = plan_drop(c.row, dropped, c.drop_start, free_time);
    EXPECT_EQ(plan.start_ms, c.start) << c.name;
    EXPECT_EQ(sorted_ids(plan.ahead), c.ahead) << c.name;
  }
}

TEST_F(PlanDrop, ATargetBehindTheDropGoesAheadAndPullsItsNeighbours) {
  // The pointer in B's second half: the drop goes behind B, which starts
  // after the requested start, and so does C, which starts before B's end.
  const std::vector<Slot> row = {slot("B", at(0, 10), 60), slot("C", at(0, 10, 30), 60), slot("D", at(0, 12), 60)};
  const DropPlan plan = plan_drop(row, slot("X", at(0, 8), 30), at(0, 9), at(0, 10, 40));
  EXPECT_EQ(plan.target_id, "B");
  EXPECT_EQ(plan.start_ms, at(0, 11, 30));
  EXPECT_EQ(sorted_ids(plan.ahead), (std::vector<std::string>{"B", "C"}));
}

// Where place_dropped_slot lays the row out is checked from the layout cases
// shared with the page (web/src/timeline/layout/cases/drops.json).

}  // namespace
}  // namespace tidemarrow
