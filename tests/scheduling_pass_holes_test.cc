#include "timeline/math/pass/scheduling_pass_holes.hh"

#include <gtest/gtest.h>

#include "support/scheduling_fixtures.hh"
#include "timeline/math/pass/scheduling_pass.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

class HolesTest : public EngineTest {
 protected:
  // The hole step with the test's holes; those it closes leave them, as in
  // the pass.
  std::vector<Slot> close_holes(std::vector<Slot> row) {
    HoleClosing closing = close_open_holes(cal, std::move(row), holes);
    holes.remove(closing.closed);
    return std::move(closing.row);
  }
};

// Task T: piece A 09:00-10:00 (holed) and piece B 14:00-16:00, plus `extra`.
std::vector<Slot> holed_row(std::vector<Slot> extra, std::int64_t b_minutes = 120) {
  std::vector<Slot> row = {slot("A", at(0, 9), 60), piece_of(slot("B", at(0, 14), b_minutes), "A")};
  for (Slot& s : extra) row.push_back(std::move(s));
  return row;
}

TEST_F(HolesTest, WorkedExampleTheHoledPieceGrows) {
  holes.add({"A"});
  EXPECT_EQ(dump_row(close_holes(holed_row({slot("X", at(0, 12), 60)}))),
            "Mon 09:00-11:45 A pending\n"
            "Mon 12:00-13:00 X pending\n"
            "Mon 14:00-14:15 B pending of A\n");
  EXPECT_TRUE(holes.ids().empty());
}

TEST_F(HolesTest, WorkedExampleANewPieceFillsTheFreeStretch) {
  holes.add({"A"});
  EXPECT_EQ(dump_row(close_holes(holed_row({slot("X", at(0, 10), 60)}))),
            "Mon 09:00-10:00 A pending\n"
            "Mon 10:00-11:00 X pending\n"
            "Mon 11:00-12:45 A~Mon11:00 pending of A\n"
            "Mon 14:00-14:15 B pending of A\n");
}

TEST_F(HolesTest, HolesThatStayOpen) {
  struct Case {
    const char* name;
    std::vector<Slot> row;
    std::string hole;
  };
  const std::vector<Case> cases = {
      {"no slot has the id", holed_row({slot("X", at(0, 12), 60)}), "nobody"},
      {"only a locked slot has the id",
       {locked(slot("A", at(0, 9), 60)), piece_of(slot("B", at(0, 14), 60), "A"), slot("X", at(0, 12), 60)},
       "A"},
      {"the holed piece is the task's last", holed_row({slot("X", at(0, 15), 60)}), "B"},
      {"only fixed or Offline work lies in the gap",
       holed_row({locked(slot("L", at(0, 10), 30)), slot("D", at(0, 11), 30, SlotStatus::Done),
                  offline("off", at(0, 12), 60)}),
       "A"},
  };
  for (const Case& c : cases) {
    holes = OpenHoles({c.hole});
    std::vector<Slot> sorted = c.row;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Slot& a, const Slot& b) { return a.start_at < b.start_at; });
    EXPECT_EQ(dump_row(close_holes(c.row)), dump_row(sorted)) << c.name;
    EXPECT_EQ(holes.ids(), std::vector<std::string>{c.hole}) << c.name;
  }
}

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

TEST_F(HolesTest, ShortLaterPiecesCloseTheHoleWithoutMovingTime) {
  holes.add({"A"});
  EXPECT_EQ(dump_row(close_holes(holed_row({slot("X", at(0, 12), 60)}, 15))),
            "Mon 09:00-10:00 A pending\n"
            "Mon 12:00-13:00 X pending\n"
            "Mon 14:00-14:15 B pending of A\n");
  EXPECT_TRUE(holes.ids().empty());
}

TEST_F(HolesTest, OnlyTheBudgetMovesAndLaterPiecesGiveUpTimeFromTheLast) {
  // Later pieces B (30 min) and C (30 min): 45 minutes may move; C goes, B
  // gives up 15 minutes.
  holes.add({"A"});
  const std::vector<Slot> row = {slot("A", at(0, 9), 60), slot("X", at(0, 12), 60),
                                 piece_of(slot("B", at(0, 14), 30), "A"),
                                 piece_of(slot("C", at(0, 16), 30), "A")};
  EXPECT_EQ(dump_row(close_holes(row)),
            "Mon 09:00-10:45 A pending\n"
            "Mon 12:00-13:00 X pending\n"
            "Mon 14:00-14:15 B pending of A\n");
}

TEST_F(HolesTest, AWeekendInTheGapGivesNoFreeTime) {
  // A ends Friday 23:00; the next piece is on Monday 02:00; X starts Monday 00:00.
  holes.add({"A"});
  const std::vector<Slot> row = {slot("A", at(4, 22), 60), slot("X", at(7, 0), 60),
                                 piece_of(slot("B", at(7, 2), 8 * 60), "A")};
  EXPECT_EQ(free_stretches(cal, "p1", at(4, 23), at(7, 2), {Span{at(7, 0), at(7, 1)}}),
            (std::vector<Span>{{at(4, 23), at(5, 0)}, {at(7, 1), at(7, 2)}}));
  EXPECT_EQ(dump_row(close_holes(row)),
            "Fri 22:00-Sat 00:00 A pending\n"
            "Mon+1w 00:00-01:00 X pending\n"
            "Mon+1w 01:00-02:00 A~Mon+1w01:00 pending of A\n"
            "Mon+1w 02:00-08:00 B pending of A\n");
}

TEST_F(HolesTest, ADonePieceOfTheSameTaskIsNoObstacle) {
  holes.add({"A"});
  const std::vector<Slot> row =
      holed_row({slot("X", at(0, 12), 60), piece_of(slot("D", at(0, 10), 30, SlotStatus::Done), "A")});
  EXPECT_EQ(dump_row(close_holes(row)),
            "Mon 09:00-11:45 A pending\n"
            "Mon 10:00-10:30 D done of A\n"
            "Mon 12:00-13:00 X pending\n"
            "Mon 14:00-14:15 B pending of A\n");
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
