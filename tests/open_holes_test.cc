/*
 * Checks the set of open holes and the rule that keeps a hole in it. A hole is the free time right
 * after a piece of a task that has a later piece. The set stores only piece ids, so whether a hole
 * still holds is worked out from the current slots, and pruning drops the ids for which it
 * doesn't.
 */
#include "timeline/math/pass/open_holes.hh"

#include <gtest/gtest.h>

#include "support/scheduling_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

class OpenHolesTest : public EngineTest {};

TEST_F(OpenHolesTest, KeepsEachIdOnceAndListsInByteOrder) {
  holes.add({"b", "A", "a", "b"});
  EXPECT_EQ(holes.ids(), (std::vector<std::string>{"A", "a", "b"}));
  EXPECT_TRUE(holes.contains("a"));
  // Bytes are compared as unsigned values. With signed chars, 0xC3 would be negative and this id
  // would come first.
  holes.add({"\xc3\xa9", "B"});  // bytes above 0x7f sort after every ASCII id
  EXPECT_EQ(holes.ids(), (std::vector<std::string>{"A", "B", "a", "b", "\xc3\xa9"}));
  // Removing an id that isn't in the set has no effect on the others.
  holes.remove({"b", "missing", "\xc3\xa9", "B"});
  EXPECT_FALSE(holes.contains("b"));
  EXPECT_EQ(holes.ids(), (std::vector<std::string>{"A", "a"}));
  EXPECT_EQ(OpenHoles({"a", "A", "a"}), holes);
}

// Task T: piece A 09:00-10:00, piece B 14:00-16:00, on a Monday.
std::vector<Slot> holed_task() {
  return {slot("A", at(0, 9), 60), piece_of(slot("B", at(0, 14), 120), "A")};
}

TEST_F(OpenHolesTest, HoleRuleCases) {
  struct Case {
    const char* name;
    std::vector<Slot> row;
    bool open;
  };
  // Takes the row by value, so each case adds its slot to a copy of its own.
  auto with = [](std::vector<Slot> row, Slot extra) {
    row.push_back(std::move(extra));
    return row;
  };
  std::vector<Slot> last_piece_only = {slot("A", at(0, 9), 60)};
  std::vector<Slot> locked_later = {slot("A", at(0, 9), 60),
                                    locked(piece_of(slot("B", at(0, 14), 120), "A"))};
  std::vector<Slot> done_piece = {slot("A", at(0, 9), 60, SlotStatus::Done),
                                  piece_of(slot("B", at(0, 14), 60), "A")};
  // 23:00 on Friday plus 60 minutes is 00:00 on Saturday, so the hole would begin on a day off.
  std::vector<Slot> friday_end = {slot("A", at(4, 23), 60), piece_of(slot("B", at(7, 10), 60), "A")};
  const std::vector<Case> cases = {
      {"a piece with a later piece behind a free gap", holed_task(), true},
      {"no later piece", last_piece_only, false},
      {"a locked later piece does not count", locked_later, false},
      {"a done piece has no hole", done_piece, false},
      {"the end falls on a Saturday", friday_end, false},
      {"another task's slot starting at the end covers it", with(holed_task(), slot("X", at(0, 10), 30)),
       false},
      {"an Offline slot covering the end", with(holed_task(), offline("off", at(0, 9, 30), 60)), false},
      {"another task's slot ending at the end does not",
       with(holed_task(), slot("X", at(0, 8), 120, SlotStatus::Done)), true},
  };
  // The instant that decides is the end of A, 10:00 in most rows. Spans include their start but
  // not their end: X from 10:00 covers it, X from 08:00 to 10:00 doesn't, and the Offline slot
  // 09:30-10:30 does.
  for (const Case& c : cases) EXPECT_EQ(is_hole_still_open(cal, c.row, "A"), c.open) << c.name;
  EXPECT_FALSE(is_hole_still_open(cal, holed_task(), "nobody"));
}

TEST_F(OpenHolesTest, PruneDropsHolesThatNoLongerHold) {
  std::vector<Slot> loaded = holed_task();
  Slot other_row_piece = slot("C", at(0, 9), 60);
  other_row_piece.row_id = "row-2";
  loaded.push_back(other_row_piece);
  // A still has B after a gap, C has no later piece, and gone isn't among the loaded slots.
  const OpenHoles given({"A", "C", "gone"});
  EXPECT_EQ(holes_still_open(cal, given, loaded).ids(), std::vector<std::string>{"A"});
  EXPECT_TRUE(holes_still_open(cal, OpenHoles(), loaded).empty());
}

}  // namespace
}  // namespace tidemarrow
