#include "timeline/math/pass/scheduling_pass.hh"

#include <gtest/gtest.h>

#include "support/scheduling_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

class SchedulingPassTest : public EngineTest {};

// How the pass lays rows out is checked from the layout cases shared with
// the page (web/src/timeline/layout/cases/pieces.json).

TEST_F(SchedulingPassTest, RenumbersSortOrderInTimeOrderAndKeepsOtherFields) {
  Slot a = with_order(slot("A", at(0, 11), 60), 7);
  a.title = "Write";
  a.deadline_at = testing::due("2026-01-09T00:00:00.000Z");
  const std::vector<Slot> out = schedule_rows(cal, holes, {a, with_order(slot("F", at(0, 9), 60, SlotStatus::Done), 3)}, {});
  ASSERT_EQ(ids_of(out), (std::vector<std::string>{"F", "A"}));
  EXPECT_EQ(out[0].sort_order, 0);
  EXPECT_EQ(out[1].sort_order, 1);
  EXPECT_EQ(out[1].title, "Write");
  EXPECT_EQ(testing::text_of(out[1].deadline_at), "2026-01-09T00:00:00.000Z");
  EXPECT_EQ(testing::text_of(out[1].start_at), "2026-01-05T11:00:00.000Z");
  EXPECT_EQ(testing::text_of(out[1].end_at), "2026-01-05T12:00:00.000Z");
}

// The page's preview leaves such a slot where it was.
TEST_F(SchedulingPassTest, KeepsWorkThatFindsNoWorkingTime) {
  cal.set_team_holidays(TeamHolidays{"none", {HolidayRange{1, 1, 12, 31}}, {}});
  // Pushed by the slot before it, the second slot finds no working day; it
  // still follows the first one instead of vanishing or overlapping it.
  const std::vector<Slot> row = {slot("A", at(0, 9), 60), slot("B", at(0, 9), 60),
                                 locked(slot("L", at(0, 10, 30), 30))};
  const std::vector<Slot> out = schedule_rows(cal, holes, row, {});
  EXPECT_EQ(dump_row(out),
            "Mon 09:00-10:00 A pending\n"
            "Mon 10:00-10:30 B pending\n"
            "Mon 10:30-11:00 L pending locked\n"
            "Mon 11:00-11:30 B~Mon11:00 pending of B\n");
}

}  // namespace
}  // namespace tidemarrow
