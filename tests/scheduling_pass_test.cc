#include "timeline/math/pass/scheduling_pass.hh"

#include <gtest/gtest.h>

#include "support/scheduling_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

class SchedulingPassTest : public EngineTest {};

// Monday and Tuesday framed by Offline time: work 09:00-13:00 and
// 14:00-18:00.
std::vector<Slot> two_framed_days() {
  std::vector<Slot> row;
  for (int day = 0; day < 2; ++day) {
    const std::string d = std::to_string(day);
    row.push_back(offline("morning" + d, at(day, 0), 9 * 60));
    row.push_back(offline("lunch" + d, at(day, 13), 60));
    row.push_back(offline("evening" + d, at(day, 18), 6 * 60));
  }
  return row;
}

TEST_F(SchedulingPassTest, AnEmptyRowStaysEmpty) { EXPECT_TRUE(schedule_rows(cal, holes, {}, {}).empty()); }

TEST_F(SchedulingPassTest, FlowsADayOfWorkAroundOfflineTime) {
  std::vector<Slot> row = two_framed_days();
  row.push_back(slot("A", at(0, 9), 3 * 60));
  row.push_back(slot("B", at(0, 9), 2 * 60));
  row.push_back(slot("C", at(0, 9), 4 * 60));
  EXPECT_EQ(dump_row(schedule_rows(cal, holes, row, {})),
            "Mon 00:00-09:00 morning0 blocked offline\n"
            "Mon 09:00-12:00 A pending\n"
            "Mon 12:00-13:00 B pending\n"
            "Mon 13:00-14:00 lunch0 blocked offline\n"
            "Mon 14:00-15:00 B~Mon14:00 pending of B\n"
            "Mon 15:00-18:00 C pending\n"
            "Mon 18:00-Tue 00:00 evening0 blocked offline\n"
            "Tue 00:00-09:00 morning1 blocked offline\n"
            "Tue 09:00-10:00 C~Tue09:00 pending of C\n"
            "Tue 13:00-14:00 lunch1 blocked offline\n"
            "Tue 18:00-Wed 00:00 evening1 blocked offline\n");
}

TEST_F(SchedulingPassTest, RelaysYesterdaysPiecesAfterAnEarlierSlotGrew) {
  // A grew from 3 to 4 hours; B's old cut no longer fits and is made anew.
  std::vector<Slot> row = two_framed_days();
  row.push_back(slot("A", at(0, 9), 4 * 60));
  row.push_back(slot("B", at(0, 12), 60));
  row.push_back(piece_of(slot("B~old", at(0, 14), 60), "B"));
  const std::vector<Slot> out = schedule_rows(cal, holes, row, {});
  EXPECT_EQ(dump_row(out),
            "Mon 00:00-09:00 morning0 blocked offline\n"
            "Mon 09:00-13:00 A pending\n"
            "Mon 13:00-14:00 lunch0 blocked offline\n"
            "Mon 14:00-16:00 B pending\n"
            "Mon 18:00-Tue 00:00 evening0 blocked offline\n"
            "Tue 00:00-09:00 morning1 blocked offline\n"
            "Tue 13:00-14:00 lunch1 blocked offline\n"
            "Tue 18:00-Wed 00:00 evening1 blocked offline\n");
}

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
