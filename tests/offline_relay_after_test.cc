/*
 * Checks how work is laid again after the Offline slots of a row have changed. The old row gives
 * each slot's lead, the idle time before it, and the slots are placed one by one from a new start
 * with those leads, around what the output already holds. The last two arguments are the new start
 * and the instant the old leads are counted from.
 */
#include "timeline/math/offline/offline_relay_after.hh"

#include <gtest/gtest.h>

#include "offline_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_offline;

class RelayAfterOfflineChange : public EngineTest {};

TEST_F(RelayAfterOfflineChange, KeepsTheIdleGapsBetweenSlots) {
  // A began right at 09:00, so it has no lead and lands on the new start. B keeps the idle hour
  // after A and lands on 10:00.
  const std::vector<Slot> prior{slot("A", at(0, 9), 60), slot("B", at(0, 11), 60)};
  EXPECT_EQ(dump(relay_after_offline_change(cal, prior, {}, prior, at(0, 8), at(0, 9))),
            "Mon 08:00-09:00 A pending\n"
            "Mon 10:00-11:00 B pending\n");
}

TEST_F(RelayAfterOfflineChange, FixedTimeInTheOldGapIsNoLead) {
  const Slot done = slot("D", at(0, 10), 30, SlotStatus::Done);
  // Of the old hour between A and B, D filled 30 minutes, so only 30 count as lead. At 09:30 B
  // would run into D, and it isn't split to fill the time before it.
  const std::vector<Slot> prior{slot("A", at(0, 9), 60), done, slot("B", at(0, 11), 60)};
  // B keeps 30 minutes of lead (09:00-09:30) and then skips past the done slot whole.
  EXPECT_EQ(dump(relay_after_offline_change(cal, prior, {done}, {prior[0], prior[2]}, at(0, 8), at(0, 9))),
            "Mon 10:00-10:30 D done\n"
            "Mon 08:00-09:00 A pending\n"
            "Mon 10:30-11:30 B pending\n");
}

TEST_F(RelayAfterOfflineChange, WorkThatNoLongerFitsIsCutOverTheNextDays) {
  // X needs three hours but only 15:00-17:00 is free before the evening. The last hour goes to
  // Tuesday 08:00 as a new slot that names X as its origin.
  const std::vector<Slot> output{off("eve", at(0, 17), 7 * 60), off("mor", at(1, 0), 8 * 60)};
  std::vector<Slot> prior = output;
  prior.push_back(slot("X", at(0, 15), 180));
  EXPECT_EQ(dump(relay_after_offline_change(cal, prior, output, {prior.back()}, at(0, 15), at(0, 15))),
            "Mon 17:00-Tue 00:00 eve blocked lunch\n"
            "Tue 00:00-08:00 mor blocked lunch\n"
            "Mon 15:00-17:00 X pending\n"
            "Tue 08:00-09:00 X~Tue08:00 pending of X\n");
}

TEST_F(RelayAfterOfflineChange, ASlotBeforeFromHasNoLeadAndEmptyInputChangesNothing) {
  // A began at 07:00, before the 09:00 the leads are counted from, so it goes straight to the new
  // start.
  const std::vector<Slot> prior{slot("A", at(0, 7), 60)};
  EXPECT_EQ(dump(relay_after_offline_change(cal, prior, {}, prior, at(0, 10), at(0, 9))),
            "Mon 10:00-11:00 A pending\n");
  const std::vector<Slot> output{slot("K", at(0, 9), 60)};
  EXPECT_EQ(relay_after_offline_change(cal, prior, output, {}, at(0, 10), at(0, 9)), output);
}

TEST_F(RelayAfterOfflineChange, WorkWithNoWorkingTimeLeftStaysWhereItWas) {
  // Every day is a team holiday: the search finds no working time at all.
  cal.set_team_holidays(TeamHolidays{"none", {HolidayRange{1, 1, 12, 31}}, {}});
  const std::vector<Slot> prior{slot("A", at(0, 9), 60)};
  // A keeps 09:00 even though the new start is 08:00: work that can't be placed must not disappear
  // from the row.
  EXPECT_EQ(relay_after_offline_change(cal, prior, {}, prior, at(0, 8), at(0, 9)), prior);
}

}  // namespace
}  // namespace tidemarrow
