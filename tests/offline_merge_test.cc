/*
 * Checks how new Offline slots are fitted into a row that already holds work. Settled slots keep
 * their place and the new Offline time is cut around them, while later movable work is laid again
 * after it.
 */
#include "timeline/math/offline/offline_merge.hh"

#include <gtest/gtest.h>

#include "offline_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_offline;

class ReplanAroundOffline : public EngineTest {};

TEST_F(ReplanAroundOffline, NoNewOfflineSlotsLeavesTheRowAsItIs) {
  // The slots are out of time order, so the comparison also fails if an empty list of new slots
  // still sorts the row.
  const std::vector<Slot> row{slot("B", at(0, 11), 60), off("x", at(0, 0), 60), slot("A", at(0, 9), 60)};
  EXPECT_EQ(replan_around_offline(cal, holes, row, {}), row);
}

struct MergeCase {
  const char* name;
  std::vector<Slot> row;
  std::vector<Slot> fresh;
  const char* want;
};

TEST_F(ReplanAroundOffline, CutsNewOfflineTimeAroundSettledSlots) {
  // The first piece of a cut slot keeps its id, and a later piece gets the id plus its own start,
  // so no two share one. D ends at 12:50 and leaves ten minutes of the new slot, too short to
  // keep. A from 08:00 began before the new 09:00 slot and stays, so the new one starts at 10:00;
  // A from 18:00 begins after 17:30 and moves to 20:00.
  const std::vector<MergeCase> cases{
      {"a locked slot splits the new evening",
       {locked(slot("L", at(0, 19), 60))},
       {off("n", at(0, 18), 6 * 60)},
       "Mon 18:00-19:00 n blocked lunch\n"
       "Mon 19:00-20:00 L pending locked\n"
       "Mon 20:00-Tue 00:00 n-Mon20:00 blocked evening\n"},
      {"a left-over under 15 minutes is dropped",
       {slot("D", at(0, 12), 50, SlotStatus::Done)},
       {off("n", at(0, 12), 60)},
       "Mon 12:00-12:50 D done\n"},
      {"work that starts before the new Offline time is settled and comes back unlocked",
       {slot("A", at(0, 8), 120)},
       {off("n", at(0, 9), 180)},
       "Mon 08:00-10:00 A pending\n"
       "Mon 10:00-12:00 n blocked lunch\n"},
      {"later movable work makes way",
       {slot("A", at(0, 18), 60)},
       {off("n", at(0, 17, 30), 150)},
       "Mon 17:30-20:00 n blocked lunch\n"
       "Mon 20:00-21:00 A pending\n"},
      {"an Offline slot left in the row is settled",
       {off("old", at(0, 12), 60)},
       {off("n", at(0, 11), 180)},
       "Mon 11:00-12:00 n blocked lunch\n"
       "Mon 12:00-13:00 old blocked lunch\n"
       "Mon 13:00-14:00 n-Mon13:00 blocked lunch\n"},
  };
  for (const MergeCase& c : cases) {
    EXPECT_EQ(dump(replan_around_offline(cal, holes, c.row, c.fresh)), c.want) << c.name;
  }
}

TEST_F(ReplanAroundOffline, OnlyHeldSlotsComeBackUnlocked) {
  const std::vector<Slot> row{locked(slot("L", at(0, 8), 60)), slot("D", at(0, 10), 60, SlotStatus::Done)};
  const std::vector<Slot> out = replan_around_offline(cal, holes, row, {off("n", at(0, 20), 240)});
  // Stops the test before the indexing below if a slot was lost or added.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(out[0].locked);
  // D is settled too, but being kept in place must not leave it with a lock it didn't have.
  EXPECT_FALSE(out[1].locked);
  EXPECT_FALSE(out[2].locked);
  EXPECT_EQ(out[2].delta, "evening");
}

}  // namespace
}  // namespace tidemarrow
