/*
 * Tests how a row is laid out again from a given moment, and how the span of a merged piece is
 * fitted to the time grid. Both parts are tables of cases: each row goes in as slots, and the
 * result is compared as text with one line per slot. Besides the layout, the re-flow tests hold
 * two rules for their cases: no task gains or loses working time, and sort_order follows the
 * position in the result.
 */
#include "timeline/math/deadlines/replan_from.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/scheduling_fixtures.hh"
#include "support/test_calendar.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

// Totals are kept per task, not per slot, because a re-flow may cut one slot into pieces or join
// pieces again. The pieces of X share its task id, so they add up to X's original length.
std::map<std::string, std::int64_t> work_by_task(const std::vector<Slot>& slots) {
  std::map<std::string, std::int64_t> work;
  for (const Slot& s : slots) work[s.task_id()] += slot_length(s).ms();
  return work;
}

// `row` may be given out of start order; `expected` lists the result in its new order.
struct ReplanCase {
  const char* name;
  std::vector<Slot> row;
  ZonedMs from;
  std::string expected;
};

// In the first case F and P start before Monday and stay. P runs until Mon 01:00, so Q, placed at
// 00:00, moves to 01:00, while R at 14:00 is clear of both and keeps its time.
std::vector<ReplanCase> cases() {
  Slot unreadable = slot("U", at(0, 9), 60);
  // A start that does not read is refused where records are read; the
  // engine counted it as the epoch, where this one is.
  unreadable.start_at = ZonedMs(0);
  // Fixed slots cut work, finished ones do not. X has 300 minutes from 09:00 and fills the free
  // hours at 9, 11, 13, 15 and 17; the first piece keeps the id and later ones add their start to
  // it. Beside a done slot at 10:00, an hour of work from 09:30 is not cut but moves whole to
  // 11:00. `from` counts by day: with 10:00, that Monday's overlapping slots stay, while with
  // midnight they are packed. Work pushed past Friday midnight goes to Monday, but work placed on
  // Saturday stays.
  return {
      {"earlier days stay and their spans are stepped over",
       {slot("F", at(-3, 10), 60), slot("P", at(-1, 23), 120), slot("Q", at(0, 0), 60), slot("R", at(0, 14), 60)},
       kMonday,
       "Fri-1w 10:00-11:00 F pending\n"
       "Sun-1w 23:00-Mon 01:00 P pending\n"
       "Mon 01:00-02:00 Q pending\n"
       "Mon 14:00-15:00 R pending\n"},
      {"work follows the work before it",
       {slot("A", at(0, 9), 180), slot("B", at(0, 10), 60)},
       kMonday,
       "Mon 09:00-12:00 A pending\n"
       "Mon 12:00-13:00 B pending\n"},
      {"locked, Offline, blocked and reserved slots cut the work into pieces",
       {slot("X", at(0, 9), 300), locked(slot("L", at(0, 10), 60)), offline("O", at(0, 12), 60),
        slot("B", at(0, 14), 60, SlotStatus::Blocked), slot("R", at(0, 16), 60, SlotStatus::Reserved)},
       kMonday,
       "Mon 09:00-10:00 X pending\n"
       "Mon 10:00-11:00 L pending locked\n"
       "Mon 11:00-12:00 X~Mon11:00 pending of X\n"
       "Mon 12:00-13:00 O blocked offline\n"
       "Mon 13:00-14:00 X~Mon13:00 pending of X\n"
       "Mon 14:00-15:00 B blocked\n"
       "Mon 15:00-16:00 X~Mon15:00 pending of X\n"
       "Mon 16:00-17:00 R reserved\n"
       "Mon 17:00-18:00 X~Mon17:00 pending of X\n"},
      {"done and missed slots stay and work moves past them whole",
       {slot("X", at(0, 9, 30), 60), slot("D", at(0, 10), 60, SlotStatus::Done), slot("Y", at(0, 11), 90),
        slot("M", at(0, 12), 60, SlotStatus::Missed)},
       kMonday,
       "Mon 10:00-11:00 D done\n"
       "Mon 11:00-12:00 X pending\n"
       "Mon 12:00-13:00 M missed\n"
       "Mon 13:00-14:30 Y pending\n"},
      {"work started inside Offline time stays",
       {slot("X", at(0, 11, 30), 60), offline("O", at(0, 12), 60), slot("S", at(0, 12, 15), 30, SlotStatus::Started)},
       kMonday,
       "Mon 11:30-12:00 X pending\n"
       "Mon 12:00-13:00 O blocked offline\n"
       "Mon 12:15-12:45 S started\n"
       "Mon 13:00-13:30 X~Mon13:00 pending of X\n"},
      {"a start that does not read counts as 0 and stays", {unreadable}, kMonday,
       "Thu-2923w 00:00-01:00 U pending\n"},
      {"from inside a day keeps that day's slots",
       {slot("A", at(0, 15), 60), slot("B", at(0, 14, 30), 60)},
       at(0, 10),
       "Mon 14:30-15:30 B pending\n"
       "Mon 15:00-16:00 A pending\n"},
      {"from the day's midnight re-flows the same slots",
       {slot("A", at(0, 15), 60), slot("B", at(0, 14, 30), 60)},
       kMonday,
       "Mon 14:30-15:30 B pending\n"
       "Mon 15:30-16:30 A pending\n"},
      {"work put on a weekend stays there and runs through it",
       {slot("W", at(5, 10), 120)},
       kMonday,
       "Sat 10:00-12:00 W pending\n"},
      {"work pushed onto a weekend starts on the next working day",
       {slot("P", at(4, 22), 120), slot("Q", at(4, 23), 60)},
       kMonday,
       "Fri 22:00-Sat 00:00 P pending\n"
       "Mon+1w 00:00-01:00 Q pending\n"},
      {"pieces of a task are joined again before the re-flow",
       {slot("A", at(0, 9), 60), piece_of(slot("A~2", at(0, 13), 60), "A")},
       kMonday,
       "Mon 09:00-11:00 A pending\n"},
      {"an empty row stays empty", {}, kMonday, ""},
  };
}

class ReplanFromTest : public EngineTest {};

TEST_F(ReplanFromTest, ReflowsTheFutureOnly) {
  for (const ReplanCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<Slot> out = replan_row_from(cal, holes, c.row, c.from);
    EXPECT_EQ(dump_row(out), c.expected);
    EXPECT_EQ(work_by_task(out), work_by_task(c.row));
    // Numbers run from 0 without gaps and include slots that did not move and pieces that are new.
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].sort_order, std::int64_t(i));
  }
}

TEST_F(ReplanFromTest, NoWorkIsLostWhenEveryDayIsOff) {
  // The range runs from 1 January to 31 December, so there is no working day to move B to when A
  // pushes it. Only the totals, 120 and 60 minutes, are required; where the work lands is left
  // open.
  cal.set_team_holidays(TeamHolidays{"everyone", {HolidayRange{1, 1, 12, 31}}, {}});
  const std::vector<Slot> row = {slot("A", at(0, 9), 120), slot("B", at(0, 10), 60)};
  EXPECT_EQ(work_by_task(replan_row_from(cal, holes, row, kMonday)), work_by_task(row));
}

// `minutes` is the length of the piece before snapping and need not equal the distance from
// `start` to `end`.
struct SnapCase {
  const char* name;
  ZonedMs start;
  std::int64_t minutes;
  ZonedMs end;
  std::vector<Span> blocked;
  Span expected;
};

// The grid step is 15 minutes: 09:05 goes to 09:00, 11:55 to 12:00, and the halfway 09:07:30 up to
// 09:15. If the start is not before the end, the length is rounded and counted back, so 40 minutes
// before 12:00 becomes 45 and gives 11:15. A blocked span then moves the start to its own end,
// even when there is free time ahead of it: 11:30 to 11:45 turns 11:15 into 11:45. When nothing is
// left before the end, one step remains, as in 12:30 to 12:45.
TEST_F(ReplanFromTest, SnapsAMergedPieceToTheGridClearOfBlockedSpans) {
  const std::vector<SnapCase> cases = {
      {"both edges round to the nearest quantum", at(0, 9, 5), 170, at(0, 11, 55), {}, {at(0, 9), at(0, 12)}},
      {"halfway rounds to the later quantum", at(0, 9, 7) + 30 * kOneSecond, 53, at(0, 10), {}, {at(0, 9, 15), at(0, 10)}},
      {"a start not before the end takes the rounded length back", at(0, 12), 40, at(0, 12), {},
       {at(0, 11, 15), at(0, 12)}},
      {"a blocked span pushes the start", at(0, 12), 40, at(0, 12), {{at(0, 11, 30), at(0, 11, 45)}},
       {at(0, 11, 45), at(0, 12)}},
      {"a blocked span over the end leaves one quantum after it", at(0, 12), 40, at(0, 12),
       {{at(0, 11, 30), at(0, 12, 30)}}, {at(0, 12, 30), at(0, 12, 45)}},
      {"blocked spans are taken in start order whatever the given order", at(0, 9), 120, at(0, 11),
       {{at(0, 9, 30), at(0, 10)}, {at(0, 9), at(0, 9, 30)}}, {at(0, 10), at(0, 11)}},
      {"a start that rounds onto the end still gives one quantum", at(0, 11, 53), 5, at(0, 12), {},
       {at(0, 12), at(0, 12, 15)}},
  };
  for (const SnapCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(snap_piece_span(slot("P", c.start, c.minutes), c.end, c.blocked), c.expected);
  }
}

}  // namespace
}  // namespace tidemarrow
