/*
 * Checks which started slots began within Offline time: started_inside_offline_ids compares a
 * slot's start with the Offline spans, counting the start of a span as inside and its end as
 * outside.
 */
#include "timeline/math/offline/started_offline.hh"

#include <gtest/gtest.h>

#include "support/scheduling_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

class StartedOfflineTest : public EngineTest {};

// The slot at-end begins at 09:00, just as night ends, and is left out; locked and pending begin
// inside night but are passed over for their lock and their status.
TEST_F(StartedOfflineTest, FindsStartedWorkThatBeganInsideOfflineTime) {
  const std::vector<Slot> row = {
      offline("night", at(0, 0), 9 * 60),
      offline("lunch", at(0, 13), 60),
      slot("at-start", at(0, 0), 30, SlotStatus::Started),
      slot("inside", at(0, 13, 30), 60, SlotStatus::Started),
      slot("at-end", at(0, 9), 60, SlotStatus::Started),
      locked(slot("locked", at(0, 8), 30, SlotStatus::Started)),
      slot("pending", at(0, 8, 30), 30),
  };
  const IdSet ids = started_inside_offline_ids(row);
  EXPECT_EQ(ids, (IdSet{"at-start", "inside"}));
}

// late-in-long runs on to 09:50, past the end of long, yet counts, because its start at 08:50
// decides.
TEST_F(StartedOfflineTest, ShortOfflineSlotsCountOneQuantumAndOverlapsAreSeen) {
  const std::vector<Slot> row = {
      offline("long", at(0, 6), 180),  // 06:00-09:00
      offline("short", at(0, 10), 0),  // counts as 10:00-10:15
      slot("late-in-long", at(0, 8, 50), 60, SlotStatus::Started),
      slot("in-short", at(0, 10, 10), 60, SlotStatus::Started),
      slot("after-short", at(0, 10, 15), 60, SlotStatus::Started),
  };
  EXPECT_EQ(started_inside_offline_ids(row), (IdSet{"late-in-long", "in-short"}));
  EXPECT_TRUE(started_inside_offline_ids({slot("s", at(0, 9), 60, SlotStatus::Started)}).empty());
}

}  // namespace
}  // namespace tidemarrow
