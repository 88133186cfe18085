/*
 * Deletes single slots and whole tasks and checks which slots and comments remain. Both operations
 * run against the same small task: a done head, a pending piece and a missed piece, next to an
 * offline slot. Refused or failed deletes must leave slots and comments as they were.
 */
#include "ops/slots/delete_slots.hh"

#include <gtest/gtest.h>

#include "support/slot_command_fixture.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

class DeleteSlotsTest : public SlotCommandTest {
 protected:
  void SetUp() override {
    Slot offline = slot_at("delta-1", at_d(13), kHourMs, SlotStatus::Blocked);
    offline.delta = "lunch";
    put_all({slot_at("T", at_d(9), kHourMs, SlotStatus::Done), piece(slot_at("T~10", at_d(10), kHourMs), "T"),
             piece(slot_at("T~11", at_d(11), kHourMs, SlotStatus::Missed), "T"), offline});
    add_comment("c1", "T");
    add_comment("c2", "T~10");
  }
  std::string delete_slot(std::string_view id) {
    auto answer = db_delete_slot(state(), id, nobody_signed_in(), clocks());
    return answer.ok() ? "(deleted)" : answer.error_text();
  }
  std::string delete_task(std::string_view id) {
    auto answer = db_delete_task(state(), id, nobody_signed_in(), clocks());
    return answer.ok() ? "(deleted)" : answer.error_text();
  }
};

TEST_F(DeleteSlotsTest, OfflineSlotsAndMissedPiecesAreRefusedByBoth) {
  // The log may already hold lines, so the check is on growth: four refusals add four lines.
  const std::size_t lines = error_log_lines();
  EXPECT_EQ(delete_slot("delta-1"), "Offline slots are system slots and can't be removed");
  EXPECT_EQ(delete_task("delta-1"), "Offline slots are system slots and can't be removed");
  EXPECT_EQ(delete_slot("T~11"), "Only an admin can remove a missed record");
  EXPECT_EQ(delete_task("T~11"), "Only an admin can remove a missed record");
  EXPECT_EQ(error_log_lines(), lines + 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM slots"), 4);
}

TEST_F(DeleteSlotsTest, DeleteSlotRemovesOnePieceAndItsCommentsAndLeavesTheGap) {
  put(slot_at("after", at_d(15), kHourMs));
  EXPECT_EQ(delete_slot("T~10"), "(deleted)");
  EXPECT_FALSE(stored("T~10"));
  EXPECT_FALSE(comment_slot("c2"));
  EXPECT_EQ(comment_slot("c1"), "T");
  // The sibling still names T as its task, and the later slot keeps its 15:00 start, so nothing
  // closes the gap.
  EXPECT_EQ(stored("T~11")->part_of, "T");
  EXPECT_EQ(testing::text_of(stored("after")->start_at), text_d(15));
}

TEST_F(DeleteSlotsTest, AnUnknownIdIsNoErrorForDeleteSlotButIsForDeleteTask) {
  EXPECT_EQ(delete_slot("ghost"), "(deleted)");
  // The update stamp is set even though no slot matched the id.
  EXPECT_TRUE(updated_at().has_value());
  EXPECT_EQ(delete_task("ghost"), "This slot no longer exists");
}

TEST_F(DeleteSlotsTest, DeleteTaskRemovesThePiecesOfItsRowButTheMissedOnes) {
  add_row("row-P-2", "P", 1);
  // Same task, different row: this piece must outlive the task's removal from row-P.
  Slot elsewhere = piece(slot_at("T~16", at_d(16), kHourMs), "T");
  elsewhere.row_id = "row-P-2";
  put(elsewhere);
  // The id of a piece is enough to name the task, as the head T goes too.
  EXPECT_EQ(delete_task("T~10"), "(deleted)");
  EXPECT_FALSE(stored("T"));
  EXPECT_FALSE(stored("T~10"));
  EXPECT_TRUE(stored("T~11"));
  EXPECT_TRUE(stored("T~16"));
  EXPECT_FALSE(comment_slot("c1"));
  EXPECT_FALSE(comment_slot("c2"));
}

TEST_F(DeleteSlotsTest, AFailedDeleteKeepsTheComments) {
  // The trigger aborts the removal of T~10 alone. Deleting the task meets it as well, and T and
  // its comment must then both still be there, so the task goes as a whole or not at all.
  sql("CREATE TRIGGER keep BEFORE DELETE ON slots WHEN old.id = 'T~10' BEGIN SELECT RAISE(ABORT, 'boom'); END");
  EXPECT_EQ(delete_slot("T~10"), "boom");
  EXPECT_EQ(comment_slot("c2"), "T~10");
  EXPECT_EQ(delete_task("T"), "boom");
  EXPECT_TRUE(stored("T"));
  EXPECT_EQ(comment_slot("c1"), "T");
}

}  // namespace
}  // namespace tidemarrow::db
