#include "timeline/math/pass/scheduling_pass_holes.hh"

#include <gtest/gtest.h>

#include "support/scheduling_fixtures.hh"
#include "timeline/math/pass/scheduling_pass.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

class HolesTest : public EngineTest {};

// Task T: piece A 09:00-10:00 (holed) and piece B 14:00-16:00, plus `extra`.
std::vector<Slot> holed_row(std::vector<Slot> extra) {
  std::vector<Slot> row = {slot("A", at(0, 9), 60), piece_of(slot("B", at(0, 14), 120), "A")};
  for (Slot& s : extra) row.push_back(std::move(s));
  return row;
}

// The worked examples, the holes that stay open, the budget, a weekend in the
// gap and a done piece of the task are checked from the layout cases shared
// with the page (web/src/timeline/layout/cases/holes.json).

TEST_F(HolesTest, WithoutHolesTheRowIsNotEvenSorted) {
  const std::vector<Slot> row = {slot("late", at(0, 12), 60), slot("early", at(0, 9), 60)};
  const HoleClosing closing = close_open_holes(cal, row, OpenHoles());
  EXPECT_EQ(closing.row, row);
  EXPECT_TRUE(closing.closed.empty());
}

TEST_F(HolesTest, TheStepNamesTheHolesItClosedAndChangesNoSetOfItsOwn) {
  // Closing A needs X inside its gap; "nobody" names no piece and B is the
  // task's last piece, so both stay open.
  const OpenHoles given({"nobody", "A", "B"});
  const HoleClosing closing = close_open_holes(cal, holed_row({slot("X", at(0, 12), 60)}), given);
  EXPECT_EQ(closing.closed, std::vector<std::string>{"A"});
  EXPECT_EQ(given.ids(), (std::vector<std::string>{"A", "B", "nobody"}));
  EXPECT_EQ(dump_row(closing.row),
            "Mon 09:00-11:45 A pending\n"
            "Mon 12:00-13:00 X pending\n"
            "Mon 14:00-14:15 B pending of A\n");
}

TEST_F(HolesTest, AWeekendInTheGapGivesNoFreeStretch) {
  // A ends Friday 23:00; the next piece is on Monday 02:00; X starts Monday 00:00.
  EXPECT_EQ(free_stretches(cal, "p1", at(4, 23), at(7, 2), {Span{at(7, 0), at(7, 1)}}),
            (std::vector<Span>{{at(4, 23), at(5, 0)}, {at(7, 1), at(7, 2)}}));
}

TEST_F(HolesTest, ThePassKeepsAnOpenHoleAndClosesItOnceOtherWorkStartsInside) {
  holes.add({"A"});
  const std::vector<Slot> kept = schedule_rows(cal, holes, holed_row({}), {});
  EXPECT_EQ(dump_row(kept), "Mon 09:00-10:00 A pending\nMon 14:00-16:00 B pending of A\n");
  EXPECT_EQ(holes.ids(), std::vector<std::string>{"A"});

  std::vector<Slot> row = kept;
  row.insert(row.begin() + 1, slot("X", at(0, 12), 60));
  EXPECT_EQ(dump_row(schedule_rows(cal, holes, row, {})),
            "Mon 09:00-11:45 A pending\n"
            "Mon 12:00-13:00 X pending\n"
            "Mon 14:00-14:15 B pending of A\n");
  EXPECT_TRUE(holes.ids().empty());
}

}  // namespace
}  // namespace tidemarrow
