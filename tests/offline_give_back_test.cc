/*
 * Checks how a given amount of Offline time is handed back to one day by growing the Offline slots
 * it already has. The time goes to the evening first and then to the lunch, each growing only as
 * far as the free time next to it allows, and what is left over is lost. Rows are compared as
 * dumped text where something grows, and as whole vectors where nothing may change.
 */
#include "timeline/math/offline/offline_give_back.hh"

#include <gtest/gtest.h>

#include "offline_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_offline;

class GiveBackOfflineTime : public EngineTest {};

// Leaves 30 free minutes before the evening (17:30-18:00) and 60 before the lunch (12:00-13:00).
// The status of B decides whether it stops the evening from growing.
std::vector<Slot> day_with(SlotStatus afternoon) {
  return {off("m", at(0, 0), 8 * 60), slot("A", at(0, 8), 4 * 60), off("l", at(0, 13), 60),
          slot("B", at(0, 14), 210, afternoon), off("e", at(0, 18), 6 * 60)};
}

struct GiveCase {
  const char* name;
  std::vector<Slot> row;
  Duration amount;
  const char* want;
};

TEST_F(GiveBackOfflineTime, GrowsTheDaysOfflineSlotsIntoFreeTime) {
  // Of one hour, the evening takes the 30 minutes down to B's end and the lunch the other 30,
  // starting at 12:30. Once B is done it no longer stops the evening, which takes the whole hour
  // and overlaps it from 17:00. Of ten hours only 90 minutes fit. In the merge case A ends right
  // at 20:00, so the lunch takes the hour, reaches the morning's end at 07:00, and the two become
  // one slot under the morning's id.
  const std::vector<GiveCase> cases{
      {"an hour: half before the evening, half before the lunch", day_with(SlotStatus::Pending), kHour,
       "Mon 00:00-08:00 m blocked morning\n"
       "Mon 08:00-12:00 A pending\n"
       "Mon 12:30-14:00 l blocked lunch\n"
       "Mon 14:00-17:30 B pending\n"
       "Mon 17:30-Tue 00:00 e blocked evening\n"},
      {"over done work", day_with(SlotStatus::Done), kHour,
       "Mon 00:00-08:00 m blocked morning\n"
       "Mon 08:00-12:00 A pending\n"
       "Mon 13:00-14:00 l blocked lunch\n"
       "Mon 14:00-17:30 B done\n"
       "Mon 17:00-Tue 00:00 e blocked evening\n"},
      {"what finds no room is dropped", day_with(SlotStatus::Pending), 10 * kHour,
       "Mon 00:00-08:00 m blocked morning\n"
       "Mon 08:00-12:00 A pending\n"
       "Mon 12:00-14:00 l blocked lunch\n"
       "Mon 14:00-17:30 B pending\n"
       "Mon 17:30-Tue 00:00 e blocked evening\n"},
      {"after an early evening first", {off("e", at(0, 18), 4 * 60), slot("A", at(0, 23), 30)}, kHour,
       "Mon 18:00-23:00 e blocked lunch\n"
       "Mon 23:00-23:30 A pending\n"},
      {"a lunch that grows into the morning merges with it",
       {off("m", at(0, 0), 7 * 60), off("l", at(0, 8), 60), off("e", at(0, 20), 4 * 60), slot("A", at(0, 9), 11 * 60)},
       kHour,
       "Mon 00:00-09:00 m blocked morning\n"
       "Mon 09:00-20:00 A pending\n"
       "Mon 20:00-Tue 00:00 e blocked evening\n"},
  };
  for (const GiveCase& c : cases) {
    EXPECT_EQ(dump(give_back_offline_time(cal, numbered(c.row), at(0, 0), c.amount)), c.want) << c.name;
  }
}

TEST_F(GiveBackOfflineTime, NothingToGiveLeavesTheRowInItsOrder) {
  const std::vector<Slot> row{slot("A", at(0, 9), 60), off("e", at(0, 18), 4 * 60), off("m", at(0, 0), 7 * 60)};
  EXPECT_EQ(give_back_offline_time(cal, row, at(0, 0), Duration(0)), row);
  // Tuesday has no Offline slot in this row, so there is nothing to grow.
  EXPECT_EQ(give_back_offline_time(cal, row, at(1, 0), kHour), row);
  EXPECT_EQ(give_back_offline_time(cal, {slot("A", at(0, 9), 60)}, at(0, 0), kHour),
            (std::vector<Slot>{slot("A", at(0, 9), 60)}));
  // Once days start at 07:00, midnight no longer begins a day, and the call leaves the row alone
  // although the evening has free time after 22:00.
  cal.set_day_anchors("p1", {DayAnchor{ZonedMs(0), 7 * kHour}});
  EXPECT_EQ(give_back_offline_time(cal, row, at(0, 0), kHour), row);
}

}  // namespace
}  // namespace tidemarrow
