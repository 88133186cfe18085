/*
 * Runs the completion of a task against stored slots and reads back what the statements left.
 * complete_task_at marks and deletes pieces; complete_pieces_at also lays the done ones to end at
 * the instant. The tests read the pieces before they take the state lock, and they release it at
 * the end of the inner block before using the fixture's readers again.
 */
#include "ops/slots/task_completion_db.hh"

#include <gtest/gtest.h>

#include "store/sql/transaction.hh"
#include "support/slot_command_fixture.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

// T: pieces 09-10, 11-12 and 13-14 around locked slots at 10 and 12.
class TaskCompletionDbTest : public SlotCommandTest {
 protected:
  void SetUp() override {
    // The comment is put on the last piece, the one the completions below delete, so the tests can
    // see where it goes.
    put_all({slot_at("T", at_d(9), kHourMs), locked_at("L1", at_d(10), kHourMs),
             piece(slot_at("T~11", at_d(11), kHourMs), "T"), locked_at("L2", at_d(12), kHourMs),
             piece(slot_at("T~13", at_d(13), kHourMs), "T")});
    add_comment("c13", "T~13");
  }
  // Handed over out of time order on purpose, so a result that starts with T shows sorting by
  // start. All three must still be stored, since each lookup is dereferenced.
  std::vector<Slot> task_pieces() { return {*stored("T~13"), *stored("T"), *stored("T~11")}; }
  ZonedMs done_at(std::string_view id) { return ZonedMs(integer("SELECT done_at FROM slots WHERE id = ?1", id)); }
};

// At 11:30 the pieces of 09:00 and 11:00 have begun and the one of 13:00 has not. done_at is the
// instant itself, not the planned end at 12:00.
TEST_F(TaskCompletionDbTest, CompletingAtHalfPastElevenMarksWhatBeganAndDeletesWhatLayAhead) {
  {
    std::vector<Slot> pieces = task_pieces();
    auto held = state().lock();
    auto done = complete_task_at(held.conn(), std::move(pieces), at_d(11, 30));
    ASSERT_TRUE(done.ok()) << done.error_text();
    ASSERT_EQ(done->size(), 2u);
    EXPECT_EQ((*done)[0].id, "T");
    EXPECT_EQ((*done)[1].id, "T~11");
    EXPECT_EQ((*done)[1].status, SlotStatus::Done);
  }
  EXPECT_EQ(stored("T")->status, SlotStatus::Done);
  EXPECT_EQ(stored("T~11")->status, SlotStatus::Done);
  EXPECT_EQ(done_at("T~11"), at_d(11, 30));
  EXPECT_FALSE(stored("T~13"));
  EXPECT_EQ(comment_slot("c13"), "T");
}

// At 08:00 nothing has begun. The earliest piece is kept and marked done all the same, or the task
// would vanish with its pieces.
TEST_F(TaskCompletionDbTest, AllPiecesAheadStillLeaveTheFirstDone) {
  {
    std::vector<Slot> pieces = task_pieces();
    auto held = state().lock();
    auto done = complete_task_at(held.conn(), std::move(pieces), at_d(8));
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(done->size(), 1u);
  }
  EXPECT_EQ(stored("T")->status, SlotStatus::Done);
  EXPECT_EQ(done_at("T"), at_d(8));
  EXPECT_FALSE(stored("T~11"));
  EXPECT_FALSE(stored("T~13"));
}

// An empty list is a success with an empty result, not an error.
TEST_F(TaskCompletionDbTest, NoPiecesRunNoStatement) {
  auto held = state().lock();
  auto done = complete_task_at(held.conn(), {}, at_d(8));
  ASSERT_TRUE(done.ok());
  EXPECT_TRUE(done->empty());
}

// Two hours ending at 11:30 would begin at 09:30, across L1. The start moves to L1's end, which
// leaves half an hour under the id T.
TEST_F(TaskCompletionDbTest, TheWholeCompletionFoldsTheDonePiecesToEndAtTheInstant) {
  {
    std::vector<Slot> pieces = task_pieces();
    auto held = state().lock();
    auto tx = Transaction::begin(held.conn());
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(complete_pieces_at(held.conn(), std::move(pieces), at_d(11, 30), clocks().utc).ok());
    ASSERT_TRUE(tx->commit().ok());
  }
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"10:00-11:00 L1 pending", "11:00-11:30 T done",
                                                        "12:00-13:00 L2 pending"}));
  EXPECT_EQ(comment_slot("c13"), "T");
}

TEST_F(TaskCompletionDbTest, AStartedTaskKeepsItsDonePiecesApart) {
  // Must come before task_pieces(), so that the pieces read carry the started status. T then keeps
  // its hour at 09:00, and T~11 is only cut from 12:00 to 11:30.
  sql("UPDATE slots SET status = 'started' WHERE id = 'T'");
  {
    std::vector<Slot> pieces = task_pieces();
    auto held = state().lock();
    ASSERT_TRUE(complete_pieces_at(held.conn(), std::move(pieces), at_d(11, 30), clocks().utc).ok());
  }
  EXPECT_EQ(layout("row-P"),
            (std::vector<std::string>{"09:00-10:00 T done", "10:00-11:00 L1 pending", "11:00-11:30 T~11 done",
                                      "12:00-13:00 L2 pending"}));
}

// The group names an id the row lacks. A missing updated_at proves that nothing was written, which
// relies on SetUp leaving no stamp either.
TEST_F(TaskCompletionDbTest, MergingNothingPlacedWritesNothing) {
  auto held = state().lock();
  ASSERT_TRUE(merge_task_pieces(held.conn(), "row-P", {PieceGroup{{"not-here"}, false}}, at_d(11), clocks().utc).ok());
  auto stamp = held.conn().query_optional("SELECT value FROM meta WHERE key = 'updated_at'",
                                          [](const Statement& r) { return r.text(0); });
  ASSERT_TRUE(stamp.ok());
  EXPECT_FALSE(stamp->has_value());
}

TEST_F(TaskCompletionDbTest, ReflowFromTodayPacksTheDaysWork) {
  // With the locks gone the former obstacles may move too. The test fixes no exact times: all five
  // slots must remain, and none may overlap the next.
  sql("UPDATE slots SET locked = 0 WHERE id LIKE 'L%'");
  {
    auto held = state().lock();
    ASSERT_TRUE(reflow_row_from_today(held.conn(), "row-P", at_d(10, 5), clocks().utc).ok());
  }
  const std::vector<Slot> slots = row("row-P");
  ASSERT_EQ(slots.size(), 5u);
  for (std::size_t i = 0; i + 1 < slots.size(); ++i) EXPECT_LE(slots[i].end_at, slots[i + 1].start_at);
}

}  // namespace
}  // namespace tidemarrow::db
