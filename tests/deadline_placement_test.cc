/*
 * Places one new task into a row of slots with place_task_by_deadline and compares the resulting
 * row, printed as text, with the expected one. The table in the first test carries the rules:
 * groups due no later than the task keep their place, later ones follow it, and slots that cannot
 * move are gone around. Each case also sums the planned work per task before and after, so minutes
 * that vanish or appear fail the test. The other tests cover the fields a piece carries over, a
 * piece that belongs to another task, and a calendar with no working day.
 */
#include "timeline/math/deadlines/deadline_placement.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/scheduling_fixtures.hh"
#include "support/test_calendar.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;
using Ids = std::vector<std::string>;

Slot due(Slot s, ZonedMs deadline) {
  s.deadline_at = Deadline(deadline);
  return s;
}

// A start that does not read is refused where records are read; the engine
// counted such a start as the epoch, where this one is.
Slot unreadable_start(Slot s) {
  // The epoch is a Thursday, which is why the expected dump shows this slot as "Thu-2923w
  // 00:00-01:00", far before the week the other slots stand in.
  s.start_at = ZonedMs(0);
  return s;
}

// The task to place: its times are ignored, so it carries none.
Slot new_task(std::string id, std::int64_t minutes, std::optional<ZonedMs> deadline = std::nullopt) {
  // Start and end are both reset to the same default value below, so their difference says nothing
  // about the length. The minutes given here must survive that reset, because slot_length is still
  // read from this slot when the work is summed.
  Slot s = slot(std::move(id), ZonedMs(0), minutes);
  s.start_at = ZonedMs();
  s.end_at = ZonedMs();
  if (deadline) s = due(s, *deadline);
  return s;
}

// Planned work per task: no placement may lose or invent any.
std::map<std::string, std::int64_t> work_by_task(const std::vector<Slot>& slots) {
  std::map<std::string, std::int64_t> work;
  // Summing by task_id puts the pieces of a task under one key. A 180-minute N cut into three
  // pieces of 60 minutes gives the same entry as the uncut slot.
  for (const Slot& s : slots) work[s.task_id()] += slot_length(s).ms();
  return work;
}

// One row of the table: the row before, the task and the moment of placing go in, the printed row
// and the ids of newly late tasks come out. The ids in late are compared in order.
struct PlacementCase {
  const char* name;
  std::vector<Slot> row;
  Slot task;
  ZonedMs now;
  std::string expected;
  Ids late;
};

class DeadlinePlacementTest : public EngineTest {};

// Finishing exactly at the deadline is in time: N due Mon 15:00 and ending then is not reported,
// while B due 16:00 and ending 17:00 is. A group is reported only if the placement made it late,
// so B that ended 14:00 against a 13:00 deadline both before and after stays unreported. Locked
// and reserved slots cut the task into pieces around them. Started, done and missed ones do not: N
// of 90 minutes passes over two free hours and lands whole at 14:00.
TEST_F(DeadlinePlacementTest, LaysTheTaskAndGivesWayByDeadline) {
  // The swap case, traced: N takes 09:00-11:00 and so pushes C, which stood at 10:00. D is due Mon
  // 14:00 and C not before Wednesday, so D comes next at 11:00-13:00 and C last. In the case with
  // more pieces, N ends at 15:00 and the lock at 16:00 splits B into 15:00-16:00 and 17:00-18:00.
  // The id made from B and 17:00 is already taken by a done slot, so the new piece gets the ending
  // -1.
  const std::vector<PlacementCase> cases = {
      {"an empty row starts at now rounded up to the quantum", {}, new_task("N", 60), at(0, 10, 7),
       "Mon 10:15-11:15 N pending\n", {}},
      {"a multiple of the quantum stays", {}, new_task("N", 60), at(0, 10, 15), "Mon 10:15-11:15 N pending\n", {}},
      {"now on a weekend starts on the next working day", {}, new_task("N", 60), at(5, 10),
       "Mon+1w 00:00-01:00 N pending\n", {}},
      {"a task without a deadline moves nothing",
       {due(slot("A", at(0, 9), 60), at(3, 0)), due(slot("B", at(0, 12), 60), at(9, 0))},
       new_task("N", 60),
       at(0, 9),
       "Mon 09:00-10:00 A pending\n"
       "Mon 10:00-11:00 N pending\n"
       "Mon 12:00-13:00 B pending\n",
       {}},
      {"earlier deadlines keep their place, later ones follow the task",
       {due(slot("A", at(0, 10), 120), at(3, 0)), due(slot("B", at(0, 12), 120), at(9, 0))},
       new_task("N", 180, at(5, 0)),
       at(0, 9),
       "Mon 10:00-12:00 A pending\n"
       "Mon 12:00-15:00 N pending\n"
       "Mon 15:00-17:00 B pending\n",
       {}},
      {"a group pushed past its deadline is reported",
       {due(slot("A", at(0, 10), 120), at(0, 15)), due(slot("B", at(0, 12), 120), at(0, 16))},
       new_task("N", 180, at(0, 15)),
       at(0, 9),
       "Mon 10:00-12:00 A pending\n"
       "Mon 12:00-15:00 N pending\n"
       "Mon 15:00-17:00 B pending\n",
       {"B"}},
      {"a group that was late before is not reported again",
       {due(slot("B", at(0, 12), 120), at(0, 13))},
       new_task("N", 180, at(0, 12)),
       at(0, 9),
       "Mon 09:00-12:00 N pending\n"
       "Mon 12:00-14:00 B pending\n",
       {}},
      {"the task itself reported when it cannot make its deadline", {}, new_task("N", 180, at(0, 10)), at(0, 9),
       "Mon 09:00-12:00 N pending\n", {"N"}},
      {"an equal deadline stays where it is",
       {due(slot("E", at(0, 9), 60), at(1, 0))},
       new_task("N", 60, at(1, 0)),
       at(0, 9),
       "Mon 09:00-10:00 E pending\n"
       "Mon 10:00-11:00 N pending\n",
       {}},
      {"a group that began before now, or whose start does not read, stays whatever its deadline",
       {due(slot("G", at(0, 8), 120), at(9, 0)), due(unreadable_start(slot("X", at(0, 12), 60)), at(9, 0))},
       new_task("N", 60, at(1, 0)),
       at(0, 9),
       "Thu-2923w 00:00-01:00 X pending\n"
       "Mon 08:00-10:00 G pending\n"
       "Mon 10:00-11:00 N pending\n",
       {}},
      {"a late group swaps with an earlier one that is due later",
       {due(slot("C", at(0, 10), 120), at(2, 0)), due(slot("D", at(0, 12), 120), at(0, 14))},
       new_task("N", 120, at(0, 11)),
       at(0, 9),
       "Mon 09:00-11:00 N pending\n"
       "Mon 11:00-13:00 D pending\n"
       "Mon 13:00-15:00 C pending\n",
       {}},
      {"locked, blocked and reserved slots cut the task",
       {locked(slot("L", at(0, 10), 60)), slot("R", at(0, 12), 60, SlotStatus::Reserved)},
       new_task("N", 180),
       at(0, 9),
       "Mon 09:00-10:00 N pending\n"
       "Mon 10:00-11:00 L pending locked\n"
       "Mon 11:00-12:00 N~Mon11:00 pending of N\n"
       "Mon 12:00-13:00 R reserved\n"
       "Mon 13:00-14:00 N~Mon13:00 pending of N\n",
       {}},
      {"started, done and missed slots are stepped over whole",
       {slot("S", at(0, 8), 120, SlotStatus::Started), slot("D", at(0, 11), 60, SlotStatus::Done),
        slot("M", at(0, 13), 60, SlotStatus::Missed)},
       new_task("N", 90),
       at(0, 9),
       "Mon 08:00-10:00 S started\n"
       "Mon 11:00-12:00 D done\n"
       "Mon 13:00-14:00 M missed\n"
       "Mon 14:00-15:30 N pending\n",
       {}},
      {"a group that needs fewer pieces keeps the task id and loses the rest",
       {due(slot("B", at(0, 12), 60), at(3, 0)), due(piece_of(slot("B~x", at(0, 14), 60), "B"), at(3, 0))},
       new_task("N", 60, at(1, 0)),
       at(0, 9),
       "Mon 09:00-10:00 N pending\n"
       "Mon 12:00-14:00 B pending\n",
       {}},
      {"a group that needs more pieces names them by task and start",
       {due(slot("B", at(0, 12), 120), at(3, 0)), locked(slot("L", at(0, 16), 60)),
        slot("B~" + std::to_string(at(0, 17).ms()), at(1, 10), 60, SlotStatus::Done)},
       new_task("N", 360, at(1, 0)),
       at(0, 9),
       "Mon 09:00-15:00 N pending\n"
       "Mon 15:00-16:00 B pending\n"
       "Mon 16:00-17:00 L pending locked\n"
       "Mon 17:00-18:00 B~Mon17:00-1 pending of B\n"
       "Tue 10:00-11:00 B~Mon17:00 done\n",
       {}},
      {"a group on a day off keeps its start there when nothing pushes it",
       {due(slot("W", at(5, 10), 60), at(9, 0))},
       new_task("N", 60, at(4, 0)),
       at(3, 9),
       "Thu 09:00-10:00 N pending\n"
       "Sat 10:00-11:00 W pending\n",
       {}},
  };
  for (const PlacementCase& c : cases) {
    // Adds the case's name to a failure message, since the cases share the same assertions.
    SCOPED_TRACE(c.name);
    const RowWithLateTasks placed = place_task_by_deadline(cal, c.row, c.task, c.now);
    EXPECT_EQ(dump_row(placed.slots), c.expected);
    EXPECT_EQ(placed.late_task_ids, c.late);

    // The input side of the balance is the old row plus the new task. Comparing the whole maps
    // also catches a task that disappeared or an id that came from nowhere.
    std::vector<Slot> before = c.row;
    before.push_back(c.task);
    EXPECT_EQ(work_by_task(placed.slots), work_by_task(before));
    // The order is renumbered from 0 without gaps over the whole row, so slots that did not move,
    // such as locked or done ones, take part in the numbering too.
    for (std::size_t i = 0; i < placed.slots.size(); ++i) EXPECT_EQ(placed.slots[i].sort_order, std::int64_t(i));
  }
}

// A moved group is written anew, so each field that is not about time has to be carried along from
// the old slot, and the new task's own fields from the task given.
TEST_F(DeadlinePlacementTest, PiecesKeepEveryOtherFieldOfTheirTask) {
  Slot b = due(slot("B", at(0, 12), 120), at(3, 0));
  b.title = "Report";
  b.asana_gid = "123";
  b.missed = 2;
  // N needs 180 minutes from 11:00 and fits exactly before the lock at 14:00. B, due later, loses
  // its 12:00 start and continues after the lock at 15:00.
  const std::vector<Slot> row = {b, locked(slot("L", at(0, 14), 60))};
  Slot task = new_task("N", 180, at(1, 0));
  task.description = "<p>new</p>";

  const RowWithLateTasks placed = place_task_by_deadline(cal, row, task, at(0, 11));
  // Stops the test on a different row, because the checks below reach into it by position.
  ASSERT_EQ(dump_row(placed.slots),
            "Mon 11:00-14:00 N pending\n"
            "Mon 14:00-15:00 L pending locked\n"
            "Mon 15:00-17:00 B pending\n");
  EXPECT_EQ(placed.slots[0].description, "<p>new</p>");
  EXPECT_EQ(placed.slots[2].title, "Report");
  EXPECT_EQ(placed.slots[2].asana_gid, "123");
  EXPECT_EQ(placed.slots[2].missed, 2);
  // The end moves with the start: 15:00 plus B's 120 minutes.
  EXPECT_EQ(placed.slots[2].end_at, at(0, 17));
}

TEST_F(DeadlinePlacementTest, ReturnPieceOfAnotherTaskJoinsThatTask) {
  // A task given back: the piece names its task in partOf.
  Slot back = piece_of(new_task("T-return", 60, at(2, 0)), "T");
  // The row is empty and the slot is the only piece of T in the answer, yet it keeps its own id
  // and is not renamed to T.
  const RowWithLateTasks placed = place_task_by_deadline(cal, {}, back, at(0, 9));
  ASSERT_EQ(placed.slots.size(), 1u);
  EXPECT_EQ(placed.slots[0].id, "T-return");
  EXPECT_EQ(placed.slots[0].part_of, "T");
}

TEST_F(DeadlinePlacementTest, NoWorkIsLostWhenEveryDayIsOff) {
  // The range runs from the first to the last day of the year, so the search for a working day has
  // nothing to find.
  cal.set_team_holidays(TeamHolidays{"everyone", {HolidayRange{1, 1, 12, 31}}, {}});
  const std::vector<Slot> row = {due(slot("B", at(0, 12), 60), at(3, 0))};
  // Where the slots end up is left open here. Only the totals per task are held: 60 minutes for B
  // and 120 for N.
  const RowWithLateTasks placed = place_task_by_deadline(cal, row, new_task("N", 120, at(1, 0)), at(0, 9));
  std::vector<Slot> before = row;
  // This copy of the task has no deadline, which makes no difference, as the sum reads just the
  // task id and the length.
  before.push_back(new_task("N", 120));
  EXPECT_EQ(work_by_task(placed.slots), work_by_task(before));
}

}  // namespace
}  // namespace tidemarrow
