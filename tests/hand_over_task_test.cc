/*
 * Checks moving a slot onto another person's row, which can hand over the task and not just the
 * slot. Tests lay out P's rows, call move_to_q against a pinned now_ and compare rows, stored
 * slots and comments. When an open slot is moved, the task's open time is joined into one slot for
 * Q, while elapsed or missed time stays with P as a record.
 */
#include "ops/slots/hand_over_task.hh"

#include <gtest/gtest.h>

#include "ops/slots/move_slot.hh"
#include "support/slot_command_fixture.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

// The road of move_slot onto another person's row.
class HandOverTaskTest : public SlotCommandTest {
 protected:
  HandOverTaskTest() { add_person("Q"); }
  Result<TimelineSnapshot> move_to_q(std::string id, ZonedMs start) {
    const SlotDrop drop{std::move(id), "Q", start, std::nullopt, std::string("row-Q")};
    return db_move_slot(state(), drop, nobody_signed_in(), now_, clocks());
  }
  ZonedMs now_ = at_d(10);
};

TEST_F(HandOverTaskTest, TheWholeTaskLeavesBothOldRowsAndItsCommentsFollow) {
  add_row("row-P-2", "P", 1);
  Slot second = piece(slot_at("T~12", at_d(12), kHourMs), "T");
  second.row_id = "row-P-2";
  put_all({slot_at("T", at_d(11), kHourMs), slot_at("other", at_d(14), kHourMs), second});
  add_comment("c1", "T");
  add_comment("c2", "T~12");

  ASSERT_TRUE(move_to_q("T", at_d(9)).ok());
  // The two hours from P's two rows become one slot of two. The 09:00 start is kept although now_
  // is 10:00.
  EXPECT_EQ(layout("row-Q"), (std::vector<std::string>{"09:00-11:00 T pending"}));
  EXPECT_EQ(stored("T")->assignee_id, "Q");
  EXPECT_FALSE(stored("T~12"));
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"14:00-15:00 other pending"}));
  EXPECT_EQ(stored("other")->sort_order, 0);
  EXPECT_TRUE(row("row-P-2").empty());
  EXPECT_EQ(comment_slot("c1"), "T");
  // T~12 is gone, so its comment has to move to the slot that took in its time.
  EXPECT_EQ(comment_slot("c2"), "T");
}

TEST_F(HandOverTaskTest, AStartedSlotLeavesItsElapsedPartAsADoneRecord) {
  put(slot_at("S", at_d(9), 3 * kHourMs, SlotStatus::Started));
  now_ = at_d(10);
  ASSERT_TRUE(move_to_q("S", at_d(13)).ok());

  const std::string record = "S-done-" + std::to_string(at_d(9).ms());
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"09:00-10:00 " + record + " done"}));
  EXPECT_EQ(integer("SELECT done_at FROM slots WHERE id = ?1", record), at_d(10).ms());
  // One of the three hours had passed at 10:00, so two travel. S keeps its id, and the record gets
  // a new one built from the old start.
  EXPECT_EQ(layout("row-Q"), (std::vector<std::string>{"13:00-15:00 S started"}));
}

TEST_F(HandOverTaskTest, AnOverduePieceStaysAsAMissedRecordAndItsLengthTravels) {
  Slot first = slot_at("T", at_d(8), kHourMs);
  first.deadline_at = Deadline(at_d(9, 30));
  Slot later = piece(slot_at("T~11", at_d(11), kHourMs), "T");
  later.deadline_at = first.deadline_at;
  put_all({first, later});
  auto answer = move_to_q("T~11", at_d(13));
  ASSERT_TRUE(answer.ok()) << answer.error_text();

  // T ended at 09:00 and its deadline was 09:30, both before 10:00. The record is named after T,
  // though T~11 is the slot being moved.
  const std::string record = "T-missed-" + std::to_string(at_d(8).ms());
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"08:00-09:00 " + record + " missed"}));
  const Slot kept = *stored(record);
  EXPECT_FALSE(kept.locked);
  EXPECT_EQ(kept.part_of, "");
  // The later piece arrives as the task's one slot, no longer a piece.
  const Slot arrived = *stored("T~11");
  EXPECT_EQ(arrived.assignee_id, "Q");
  EXPECT_EQ(arrived.part_of, "");
  // Its own hour plus the missed hour, which still has to be worked.
  EXPECT_EQ(arrived.duration_ms.ms(), 2 * kHourMs);
}

TEST_F(HandOverTaskTest, ADoneSlotTravelsAloneAndThePendingPiecesStayPending) {
  put_all({slot_at("T", at_d(11), kHourMs, SlotStatus::Done), piece(slot_at("T~12", at_d(12), kHourMs), "T")});
  ASSERT_TRUE(move_to_q("T", at_d(15)).ok());
  // One hour, not two: a done slot does not take in the pending pieces.
  EXPECT_EQ(layout("row-Q"), (std::vector<std::string>{"15:00-16:00 T done"}));
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"12:00-13:00 T~12 pending"}));
}

TEST_F(HandOverTaskTest, AFailureLeavesTheTaskWithTheOldPerson) {
  put_all({slot_at("T", at_d(11), kHourMs), piece(slot_at("T~12", at_d(12), kHourMs), "T")});
  add_comment("c2", "T~12");
  // Joining the pieces deletes T~12, so this trigger makes the move fail at that step. The checks
  // below hold if the move's writes are undone together.
  sql("CREATE TRIGGER no_delete BEFORE DELETE ON slots WHEN old.id = 'T~12' BEGIN SELECT RAISE(ABORT, 'boom'); END");
  auto answer = move_to_q("T", at_d(9));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error_text(), "boom");
  EXPECT_EQ(stored("T")->assignee_id, "P");
  EXPECT_EQ(testing::text_of(stored("T")->start_at), text_d(11));
  EXPECT_EQ(comment_slot("c2"), "T~12");
  EXPECT_TRUE(row("row-Q").empty());
}

}  // namespace
}  // namespace tidemarrow::db
