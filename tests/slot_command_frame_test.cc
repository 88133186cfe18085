/*
 * Checks the helpers that slot commands share: the wording of a refusal, the test for a closed
 * past slot, the walk over a task's pieces, the clearing of estimates and the snapshot sent back
 * as an answer. The first three tests work on values built in memory. The FrameDbTest ones store
 * rows, and the calls that need a connection take it from the state's lock.
 */
#include "ops/slot_command_frame.hh"

#include <gtest/gtest.h>

#include "support/slot_command_fixture.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

TEST(SlotGuardMessage, LockedWinsThenMissedThenPastDone) {
  EXPECT_EQ(slot_guard_message(true, SlotStatus::Missed, "moved"), "This slot is locked");
  EXPECT_EQ(slot_guard_message(false, SlotStatus::Missed, "moved"), "A missed piece can't be moved");
  EXPECT_EQ(slot_guard_message(false, SlotStatus::Done, "moved or resized"),
            "A past done slot can't be moved or resized");
}

// Start and end both matter. A start at today's midnight stays open although its hour is over,
// while one a millisecond earlier is closed. From 09:00 yesterday, 26 hours end at 11:00 today,
// after now, and 25 hours end at exactly 10:00, which already counts as ended.
TEST(ClosedPast, ASlotBeforeTodayIsClosedOnceItHasEnded) {
  const ZonedMs now = at_d(10);
  EXPECT_FALSE(is_closed_past(slot_at("a", at_d(0), kHourMs), now));
  EXPECT_TRUE(is_closed_past(slot_at("b", at_d(0) - Duration(1), kHourMs), now));
  EXPECT_FALSE(is_closed_past(slot_at("c", at_d(9, 0, -1), 26 * kHourMs), now));
  EXPECT_TRUE(is_closed_past(slot_at("d", at_d(9, 0, -1), 25 * kHourMs), now));
  EXPECT_TRUE(is_closed_past(slot_at("e", at_d(9, 0, -1), 0), now));
}

TEST(FindOtherPiece, WalksTheOtherPiecesOfTheTaskAndThenStaysDone) {
  const ZonedMs z{0};
  const Slot t = slot_at("T", z, 0);
  const std::vector<Slot> list = {piece(slot_at("T~1", z, 0), "T"), slot_at("U", z, 0), t,
                                  piece(slot_at("T~2", z, 0), "T"), piece(slot_at("U~1", z, 0), "U")};
  // The cursor carries the position from call to call, so one variable must serve the whole walk.
  // For T~2 it yields T~1 and then the head T, passing over T~2 itself and both slots of U.
  std::size_t cursor = 0;
  std::vector<std::string> found;
  while (const Slot* p = find_other_piece(list, cursor, list[3])) found.push_back(p->id);
  EXPECT_EQ(found, (std::vector<std::string>{"T~1", "T"}));
  EXPECT_EQ(find_other_piece(list, cursor, list[3]), nullptr);
  EXPECT_EQ(find_other_piece(list, cursor, list[3]), nullptr);
}

class FrameDbTest : public SlotCommandTest {
 protected:
  Status clear(const Slot& s) {
    auto held = state().lock();
    return clear_estimate(held.conn(), s);
  }
  bool estimate_of(std::string_view id) { return stored(id)->estimate; }
};

TEST_F(FrameDbTest, ClearEstimateReachesTheTaskByAsanaGidWithinThePerson) {
  // A, A2 and Aq share the gid, but Aq belongs to Q and must keep its estimate. B, B~1 and C are
  // given no gid, so there the link is part_of: clearing through the piece B~1 also reaches its
  // head B, and C stays as it was.
  add_person("Q");
  Slot a = slot_at("A", at_d(9), kHourMs);
  a.asana_gid = "g";
  a.estimate = true;
  Slot a2 = a;
  a2.id = "A2";
  Slot q = a;
  q.id = "Aq";
  q.assignee_id = "Q";
  q.row_id = "row-Q";
  Slot b = slot_at("B", at_d(11), kHourMs);
  b.estimate = true;
  Slot b2 = piece(b, "B");
  b2.id = "B~1";
  Slot c = b;
  c.id = "C";
  put_all({a, a2, q, b, b2, c});

  ASSERT_TRUE(clear(a).ok());
  EXPECT_FALSE(estimate_of("A"));
  EXPECT_FALSE(estimate_of("A2"));
  EXPECT_TRUE(estimate_of("Aq"));
  ASSERT_TRUE(clear(b2).ok());
  EXPECT_FALSE(estimate_of("B"));
  EXPECT_FALSE(estimate_of("B~1"));
  EXPECT_TRUE(estimate_of("C"));
  EXPECT_TRUE(shares_estimate_with(b2, b));
  EXPECT_FALSE(shares_estimate_with(b2, c));
}

TEST_F(FrameDbTest, TheActorsPersonIsKnownOnlyWhenSomebodyActs) {
  EXPECT_FALSE(SlotActor{}.person_id());
  EXPECT_EQ(SlotActor::person("P").person_id(), "P");
  EXPECT_FALSE(SlotActor::person("").person_id());
}

TEST_F(FrameDbTest, TheAnswerIsNarrowedForTheActor) {
  add_person("Q", "T9");
  put(slot_at("A", at_d(9), kHourMs));
  auto held = state().lock();
  // A default actor gets the whole snapshot, while an actor holding an empty id gets no slots. The
  // two must not be confused, although person_id() is empty for both.
  auto whole = answer_snapshot(held.conn(), SlotActor{}, clocks());
  auto nobody = answer_snapshot(held.conn(), SlotActor{std::string()}, clocks());
  auto q = answer_snapshot(held.conn(), SlotActor::person("Q"), clocks());
  ASSERT_TRUE(whole.ok() && nobody.ok() && q.ok());
  EXPECT_EQ(whole->slots.size(), 1u);
  EXPECT_TRUE(nobody->slots.empty());
  EXPECT_TRUE(q->slots.empty());
  EXPECT_EQ(q->assignees.size(), 1u);
}

}  // namespace
}  // namespace tidemarrow::db
