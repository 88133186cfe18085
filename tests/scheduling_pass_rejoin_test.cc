/*
 * Checks the two steps that turn several pieces of one task back into one slot. rejoin_task_parts
 * joins pieces across gaps unless other work or an open hole keeps them apart, while
 * merge_touching_pieces joins only those whose times meet and then renumbers the row. Both are
 * called directly, without the rest of the pass, so the expected rows show what each step alone
 * leaves behind, overlaps included.
 */
#include "timeline/math/pass/scheduling_pass_rejoin.hh"

#include <gtest/gtest.h>

#include "support/scheduling_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

class RejoinTest : public EngineTest {};

// One pending task in three pieces: A (the first) 09:00-10:00, B 11:00-12:00,
// C 14:00-15:00.
std::vector<Slot> three_pieces() {
  return {slot("A", at(0, 9), 60), piece_of(slot("B", at(0, 11), 60), "A"),
          piece_of(slot("C", at(0, 14), 60), "A")};
}

std::vector<Slot> plus(std::vector<Slot> row, Slot extra) {
  // The extra slot goes to the end whatever its time, so X at 12:00 stands behind C at 14:00. A
  // case that finds X between the pieces therefore goes by times, not by position in the row.
  row.push_back(std::move(extra));
  return row;
}

TEST_F(RejoinTest, JoinsATasksPiecesUnlessTheUserArrangedThem) {
  // pinned and holes both list slot ids. A hole belongs to the piece in front of it, so "A" there
  // means the gap after A is to stay open.
  struct Case {
    const char* name;
    std::vector<Slot> row;
    std::vector<std::string> pinned;
    std::vector<std::string> holes;
    std::string expected;
  };
  // Joining adds the lengths and drops the gaps: three pieces of 60 minutes from 09:00 end at
  // 12:00. With B pinned the sum runs from B's 11:00 to 14:00 under the id A, and its overlap with
  // X at 12:00-13:00 stays in this step's result. A hole behind C holds nothing apart, since no
  // later piece follows it.
  const std::vector<Case> cases = {
      {"pieces with nothing between are joined at the first",
       three_pieces(),
       {},
       {},
       "Mon 09:00-12:00 A pending\n"},
      {"another task's work between them keeps them apart",
       plus(three_pieces(), slot("X", at(0, 12), 60)),
       {},
       {},
       "Mon 09:00-10:00 A pending\nMon 11:00-12:00 B pending of A\nMon 14:00-15:00 C pending of A\n"
       "Mon 12:00-13:00 X pending\n"},
      {"a pinned piece joins them anyway, at its start and place",
       plus(three_pieces(), slot("X", at(0, 12), 60)),
       {"B"},
       {},
       "Mon 11:00-14:00 A pending\nMon 12:00-13:00 X pending\n"},
      {"an open hole behind an earlier piece keeps them apart",
       three_pieces(),
       {},
       {"A"},
       "Mon 09:00-10:00 A pending\nMon 11:00-12:00 B pending of A\nMon 14:00-15:00 C pending of A\n"},
      {"a hole behind the latest piece does not", three_pieces(), {}, {"C"}, "Mon 09:00-12:00 A pending\n"},
      {"fixed work of another task between them does not count",
       plus(three_pieces(), slot("D", at(0, 12), 60, SlotStatus::Done)),
       {},
       {},
       "Mon 09:00-12:00 A pending\nMon 12:00-13:00 D done\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dump_row(rejoin_task_parts(c.row, c.pinned, OpenHoles(c.holes))), c.expected) << c.name;
  }
}

TEST_F(RejoinTest, WithoutItsFirstPieceTheEarliestKeepsTheTask) {
  // The task's first piece is done and takes no part in the join. C comes before B in the row, yet
  // B starts earlier, so B keeps its id and its link to A and grows to 30 + 60 = 90 minutes,
  // 11:00-12:30.
  const std::vector<Slot> row = {slot("A", at(0, 8), 60, SlotStatus::Done),
                                 piece_of(slot("C", at(0, 14), 60), "A"),
                                 piece_of(slot("B", at(0, 11), 30), "A")};
  EXPECT_EQ(dump_row(rejoin_task_parts(row, {}, holes)),
            "Mon 08:00-09:00 A done\n"
            "Mon 11:00-12:30 B pending of A\n");
}

TEST_F(RejoinTest, SumsEffectiveLengths) {
  const std::vector<Slot> row = {slot("A", at(0, 9), 5), piece_of(slot("B", at(0, 10), 60), "A")};
  const std::vector<Slot> out = rejoin_task_parts(row, {}, holes);
  ASSERT_EQ(out.size(), 1u);
  // The 5-minute piece counts as 15, giving 15 + 60 = 75. Adding the stored lengths would give 65
  // and lose time the row had planned.
  EXPECT_EQ(out[0].duration_ms, 75 * kMin);
  EXPECT_EQ(out[0].part_of, "");
}

TEST_F(RejoinTest, NeverJoinsWorkStartedInsideOfflineTime) {
  // S starts at 08:00, inside the night's offline time up to 09:00, so it stays as it is although
  // it belongs to the same task. A and B still join around their own gap, to 10:00-12:00.
  const std::vector<Slot> row = {offline("night", at(0, 0), 9 * 60),
                                 piece_of(slot("S", at(0, 8), 60, SlotStatus::Started), "A"),
                                 slot("A", at(0, 10), 60), piece_of(slot("B", at(0, 12), 60), "A")};
  EXPECT_EQ(dump_row(rejoin_task_parts(row, {}, holes)),
            "Mon 00:00-09:00 night blocked offline\n"
            "Mon 08:00-09:00 S started of A\n"
            "Mon 10:00-12:00 A pending\n");
}

TEST_F(RejoinTest, MergesTouchingPiecesOfOneTask) {
  struct Case {
    const char* name;
    std::vector<Slot> row;
    std::string expected;
  };
  // Whether pieces touch is judged by effective length: the 10-minute A counts as 15 and so
  // reaches B at 09:15, and the two make 30 minutes. A gap of one quarter hour is enough to keep
  // pieces apart, and so is a done status even when the times meet. The chain is listed latest
  // first, so it merges only if pieces are taken in time order.
  const std::vector<Case> cases = {
      {"touching pieces become one",
       {slot("A", at(0, 9), 60), piece_of(slot("B", at(0, 10), 60), "A")},
       "Mon 09:00-11:00 A pending\n"},
      {"a gap keeps them apart",
       {slot("A", at(0, 9), 60), piece_of(slot("B", at(0, 10, 15), 60), "A")},
       "Mon 09:00-10:00 A pending\nMon 10:15-11:15 B pending of A\n"},
      {"a done piece is not merged",
       {slot("A", at(0, 9), 60), piece_of(slot("B", at(0, 10), 60, SlotStatus::Done), "A")},
       "Mon 09:00-10:00 A pending\nMon 10:00-11:00 B done of A\n"},
      {"a short piece counts one quantum",
       {slot("A", at(0, 9), 10), piece_of(slot("B", at(0, 9, 15), 15), "A")},
       "Mon 09:00-09:30 A pending\n"},
      {"a chain merges into its first piece",
       {piece_of(slot("C", at(0, 11), 60), "A"), piece_of(slot("B", at(0, 10), 60), "A"),
        slot("A", at(0, 9), 60)},
       "Mon 09:00-12:00 A pending\n"},
      {"pieces of different tasks stay apart",
       {slot("A", at(0, 9), 60), slot("B", at(0, 10), 60)},
       "Mon 09:00-10:00 A pending\nMon 10:00-11:00 B pending\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(dump_row(merge_touching_pieces(c.row)), c.expected) << c.name;
}

TEST_F(RejoinTest, MergingRenumbersEverySlotInTimeOrder) {
  // Nothing here can merge, so only the renumbering shows. Slots a and b share 09:00, and a goes
  // first, having both the lower stored order and the lower id.
  const std::vector<Slot> row = {with_order(offline("off", at(0, 12), 60), 9),
                                 with_order(slot("b", at(0, 9), 60), 4),
                                 with_order(slot("a", at(0, 9), 60, SlotStatus::Done), 2)};
  const std::vector<Slot> out = merge_touching_pieces(row);
  ASSERT_EQ(ids_of(out), (std::vector<std::string>{"a", "b", "off"}));
  // The stored orders 2, 4 and 9 become 0, 1 and 2 without gaps, for the done and offline slots as
  // well as the pending one.
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].sort_order, static_cast<std::int64_t>(i));
}

}  // namespace
}  // namespace tidemarrow
