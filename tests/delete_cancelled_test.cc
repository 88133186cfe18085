/*
 * Removes a missed slot through db_delete_cancelled and checks either what is gone from the store
 * or which refusal comes back. The rights answer is passed in as a value, so each outcome can be
 * asked for directly without setting up roles.
 */
#include "ops/slots/delete_cancelled.hh"

#include <gtest/gtest.h>

#include "support/slot_command_fixture.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

// Who may remove the record is decided by the command's rights (see the
// role decisions' tests); here the operation follows the decided answer.
class DeleteCancelledTest : public SlotCommandTest {
 protected:
  // M is missed and carries the comment, while A is an ordinary slot that no call here may remove.
  void SetUp() override {
    put_all({slot_at("M", at_d(9), kHourMs, SlotStatus::Missed), slot_at("A", at_d(11), kHourMs)});
    add_comment("c", "M");
  }
  std::string remove(std::string_view slot, MissedRecordRemoval removal) {
    auto answer = db_delete_cancelled(state(), slot, removal, nobody_signed_in(), clocks());
    return answer.ok() ? "(removed)" : answer.error_text();
  }
};

TEST_F(DeleteCancelledTest, AnAllowedRemovalTakesTheRecordAndItsComments) {
  EXPECT_EQ(remove("M", MissedRecordRemoval::Allowed), "(removed)");
  EXPECT_FALSE(stored("M"));
  EXPECT_FALSE(comment_slot("c"));
  EXPECT_TRUE(stored("A"));
}

// The checks run in this order: the slot exists, it is missed, the person is known, the person may
// remove it. An unknown person asking for a ghost therefore hears about the slot.
TEST_F(DeleteCancelledTest, RefusalsInCheckOrder) {
  const struct {
    const char* slot;
    MissedRecordRemoval removal;
    const char* answer;
  } cases[] = {
      {"ghost", MissedRecordRemoval::Allowed, "This slot no longer exists"},
      {"ghost", MissedRecordRemoval::UnknownPerson, "This slot no longer exists"},
      {"A", MissedRecordRemoval::Allowed, "Only a missed piece can be removed this way"},
      {"A", MissedRecordRemoval::Refused, "Only a missed piece can be removed this way"},
      {"M", MissedRecordRemoval::UnknownPerson, "Unknown person"},
      {"M", MissedRecordRemoval::Refused, "Only an admin can remove a missed record"},
  };
  for (const auto& c : cases) EXPECT_EQ(remove(c.slot, c.removal), c.answer) << c.slot;
  // After seven refusals both slots and the comment must still be there.
  EXPECT_TRUE(stored("M"));
  EXPECT_TRUE(comment_slot("c"));
  EXPECT_TRUE(stored("A"));
}

}  // namespace
}  // namespace tidemarrow::db
