/*
 * Checks when two slots of a row count as overlapping and how the clash is reported.
 * find_overlapping_slots returns the ids of the clashing pair or nothing, and check_no_overlap
 * gives a Status carrying the text shown on refusal. Status matters as well as time: offline time
 * may cover work that is started or done.
 */
#include "timeline/math/pass/overlap.hh"

#include <gtest/gtest.h>

#include "support/scheduling_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

class OverlapTest : public EngineTest {};

TEST_F(OverlapTest, AllowsOnlyOfflineOverStartedOrDoneWork) {
  struct Case {
    SlotStatus work;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {SlotStatus::Started, true}, {SlotStatus::Done, true},     {SlotStatus::Pending, false},
      {SlotStatus::Return, false}, {SlotStatus::Blocked, false}, {SlotStatus::Reserved, false},
      {SlotStatus::Missed, false},
  };
  for (const Case& c : cases) {
    // Offline time runs 08:00 to 10:00 and the work 09:00 to 10:00, so they always cross and the
    // status alone decides.
    const std::vector<Slot> row = {offline("off", at(0, 8), 120), slot("w", at(0, 9), 60, c.work)};
    EXPECT_EQ(find_overlapping_slots(row).has_value(), !c.allowed) << testing_rows::status_text(c.work);
  }
  EXPECT_EQ(find_overlapping_slots({offline("o1", at(0, 8), 120), offline("o2", at(0, 9), 60)}),
            (OverlapPair{"o1", "o2"}));
}

TEST_F(OverlapTest, SpansCountAtLeastOneQuantumAndTouchingIsFine) {
  EXPECT_FALSE(find_overlapping_slots({slot("a", at(0, 9), 60), slot("b", at(0, 10), 60)}));
  // The empty slot at 10:00 still reaches b at 10:10, so its counted span is longer than ten
  // minutes.
  EXPECT_EQ(find_overlapping_slots({slot("b", at(0, 10, 10), 30), slot("a", at(0, 10), 0)}),
            (OverlapPair{"a", "b"}));
}

TEST_F(OverlapTest, ReportsThePairInSortedOrder) {
  EXPECT_EQ(find_overlapping_slots({slot("late", at(0, 9, 30), 90), slot("early", at(0, 9), 60)}),
            (OverlapPair{"early", "late"}));
  // Equal starts are ordered by id.
  EXPECT_EQ(find_overlapping_slots({slot("z", at(0, 9), 60), slot("m", at(0, 9), 60)}),
            (OverlapPair{"m", "z"}));
}

TEST_F(OverlapTest, RefusesWithTheSaveMessage) {
  EXPECT_TRUE(check_no_overlap({slot("a", at(0, 9), 60)}).ok());
  const Status refused = check_no_overlap({slot("a", at(0, 9), 60), slot("b", at(0, 9, 30), 60)});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error_text(), "Can't place it there — it would overlap");
}

}  // namespace
}  // namespace tidemarrow
