/*
 * Checks how a dragged slot takes the later work of its row along. snap_to_grid is tested on its
 * own first, because move_tail_to puts the wanted start on that same grid. Each tail case is a
 * row, the dragged id, a wanted start and a snap, compared with the text dump_row makes of the
 * result. What counts as before or after is the order given by with_order, not the time of day.
 */
#include "timeline/math/slots/tail_move.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/scheduling_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

constexpr Duration kSnap = 15 * kMin;

// Half of 15 minutes is 450,000 ms, so 13:07:29.999 falls back to 13:00 and 13:07:30 goes on to
// 13:15. Below zero, -450,000 must give -900,000; adding half a step and rounding down would give
// 0.
TEST(SnapToGrid, RoundsToTheNearestStepAHalfAwayFromZero) {
  struct Case {
    ZonedMs value;
    Duration snap;
    ZonedMs expected;
  };
  constexpr ZonedMs kMax = ZonedMs::max();
  constexpr ZonedMs kLowest = ZonedMs::min();
  // Raw milliseconds let the cases sit one apart on both sides of zero.
  const auto t = [](std::int64_t ms) { return ZonedMs(ms); };
  const Case cases[] = {
      {at(0, 13, 7), kSnap, at(0, 13)},
      {at(0, 13, 7) + Duration(29'999), kSnap, at(0, 13)},
      {at(0, 13, 7) + Duration(30'000), kSnap, at(0, 13, 15)},  // exactly halfway: the later step
      {t(449'999), kSnap, t(0)},
      {t(450'000), kSnap, t(900'000)},
      {t(-450'000), kSnap, t(-900'000)},  // away from zero, also below it
      {t(-449'999), kSnap, t(0)},
      {at(0, 9, 30), kHour, at(0, 10)},
      {at(0, 9, 10), Duration(0), at(0, 9, 15)},  // no snap given: one quantum
      {kMax, kSnap, kMax},                        // beyond the range: held at its end
      {kLowest, kSnap, kLowest},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(snap_to_grid(c.value, c.snap), c.expected) << c.value.ms() << " / " << c.snap.ms();
  }
}

// An end that does not read is refused where records are read; a command's
// record reads such text as kUnreadableTime, which bounds nothing.
Slot unreadable_end(Slot s) {
  // Only the end is lost. The start and the duration still read, and the case that uses this
  // expects the slot to come out as 09:00-10:00.
  s.end_at = kUnreadableTime;
  return s;
}

// One drag and the row expected after it. An empty tail_start_at stands for a wanted start that
// could not be read, and the slot's own start is then snapped in its place.
struct TailCase {
  const char* name;
  std::vector<Slot> row;
  std::string edited;
  std::optional<ZonedMs> tail_start_at;
  Duration snap;
  std::string expected;
};

std::vector<TailCase> tail_cases() {
  // Three hours back to back from 09:00 to 12:00, so a change to one slot shows at once in its
  // neighbours.
  const std::vector<Slot> three = {with_order(slot("A", at(0, 9), 60), 0), with_order(slot("B", at(0, 10), 60), 1),
                                   with_order(slot("C", at(0, 11), 60), 2)};
  // The tail shifts by as much as the dragged slot really moved. 13:07 snaps to 13:00, which is
  // three hours for B, so C goes from 11:00 to 14:00. A wanted 09:30 is lifted to A's end at
  // 10:00, where B already was, and nothing moves. Gaps are kept: when B goes from 11:00 to 12:00,
  // A goes from 14:00 to 15:00. With fixed slots at 14:00 and 15:00, C would land on the first and
  // is laid at 16:00, after both.
  return {
      {"the dragged slot and the work after it move together", three, "B", at(0, 13, 7), kSnap,
       "Mon 09:00-10:00 A pending\n"
       "Mon 13:00-14:00 B pending\n"
       "Mon 14:00-15:00 C pending\n"},
      {"a start before the previous slot's end is lifted to that end", three, "B", at(0, 9, 30),
       kSnap,
       "Mon 09:00-10:00 A pending\n"
       "Mon 10:00-11:00 B pending\n"
       "Mon 11:00-12:00 C pending\n"},
      {"halfway between two steps goes to the later one", three, "C", at(0, 13, 7) + Duration(30'000), kSnap,
       "Mon 09:00-10:00 A pending\n"
       "Mon 10:00-11:00 B pending\n"
       "Mon 13:15-14:15 C pending\n"},
      {"the first slot in the order has no lower limit", three, "A", at(0, 7), kSnap,
       "Mon 07:00-08:00 A pending\n"
       "Mon 08:00-09:00 B pending\n"
       "Mon 09:00-10:00 C pending\n"},
      {"an unreadable wanted start snaps the slot's own start", {slot("A", at(0, 9, 20), 60)}, "A", std::nullopt,
       kHour, "Mon 09:00-10:00 A pending\n"},
      {"an unreadable wanted start on the grid moves nothing", three, "B", std::nullopt, kSnap,
       "Mon 09:00-10:00 A pending\n"
       "Mon 10:00-11:00 B pending\n"
       "Mon 11:00-12:00 C pending\n"},
      {"a fixed slot behind stays and the moved work is laid around it",
       {with_order(slot("A", at(0, 9), 60), 0), with_order(slot("B", at(0, 10), 60), 1),
        with_order(slot("D", at(0, 14), 60, SlotStatus::Done), 2), with_order(locked(slot("L", at(0, 15), 60)), 3),
        with_order(slot("C", at(0, 11), 60), 4)},
       "B", at(0, 13), kSnap,
       "Mon 09:00-10:00 A pending\n"
       "Mon 13:00-14:00 B pending\n"
       "Mon 14:00-15:00 D done\n"
       "Mon 15:00-16:00 L pending locked\n"
       "Mon 16:00-17:00 C pending\n"},
      {"the work after the slot in row order shifts with it",
       {with_order(slot("B", at(0, 11), 60), 0), with_order(slot("A", at(0, 14), 60), 1)}, "B",
       at(0, 12), kSnap,
       "Mon 12:00-13:00 B pending\n"
       "Mon 15:00-16:00 A pending\n"},
      {"the slot before in row order bounds the start, whatever its time",
       {with_order(slot("A", at(0, 14), 60), 0), with_order(slot("B", at(0, 10), 60), 1)}, "B",
       at(0, 11), kSnap,
       "Mon 14:00-15:00 A pending\n"
       "Mon 15:00-16:00 B pending\n"},
      {"a fixed or Offline slot before in the order bounds the start",
       {with_order(slot("A", at(0, 9), 60), 0), with_order(offline("O", at(0, 12), 60), 1),
        with_order(slot("B", at(0, 14), 60), 2)},
       "B", at(0, 12, 30), kSnap,
       "Mon 09:00-10:00 A pending\n"
       "Mon 12:00-13:00 O blocked offline\n"
       "Mon 13:00-14:00 B pending\n"},
      {"a previous slot whose end does not read sets no limit",
       {with_order(unreadable_end(slot("A", at(0, 9), 60)), 0), with_order(slot("B", at(0, 10), 60), 1)}, "B",
       at(0, 9, 30), kSnap,
       "Mon 09:00-10:00 A pending\n"
       "Mon 10:00-11:00 B pending\n"},
      {"a short slot in the moved tail comes out one quantum long",
       {with_order(slot("A", at(0, 9), 60), 0), with_order(slot("S", at(0, 10), 10), 1)}, "A",
       at(0, 10), kSnap,
       "Mon 10:00-11:00 A pending\n"
       "Mon 11:00-11:15 S pending\n"},
  };
}

class MoveTailTo : public EngineTest {};

TEST_F(MoveTailTo, LaysTheRowOutAfterTheDrag) {
  for (const TailCase& c : tail_cases()) {
    // The case name is printed on a mismatch, and the loop goes on to the next case.
    EXPECT_EQ(dump_row(move_tail_to(cal, holes, c.row, c.edited, c.tail_start_at, c.snap)), c.expected) << c.name;
  }
}

// B has an hour at 09:00 and another at 11:00. Dragging the later piece to 14:00 holds that piece
// there, and the earlier hour joins it: one slot of two hours under the task's own id, with
// nothing left at 09:00.
TEST_F(MoveTailTo, TheDraggedPieceIsPinnedSoItsTaskJoinsWhereItLands) {
  const std::vector<Slot> row = {with_order(slot("B", at(0, 9), 60), 0),
                                 with_order(piece_of(slot("B~2", at(0, 11), 60), "B"), 1)};
  EXPECT_EQ(dump_row(move_tail_to(cal, holes, row, "B~2", at(0, 14), kSnap)), "Mon 14:00-16:00 B pending\n");
}

// An id the row lacks gives no start to move, so no slot changes its place in time. Equal sort
// orders are settled by id in byte order, which puts "B" before "b" although "b" starts earlier
// and comes first in the input.
TEST_F(MoveTailTo, AnUnknownIdOnlySortsAndRaisesLengths) {
  const std::vector<Slot> row = {with_order(slot("b", at(0, 9), 10), 1), with_order(slot("B", at(0, 14), 60), 1),
                                 with_order(slot("a", at(0, 12), 60), 0)};
  const std::vector<Slot> out = move_tail_to(cal, holes, row, "x", at(0, 16), kSnap);
  EXPECT_EQ(ids_of(out), (std::vector<std::string>{"a", "B", "b"}));
  // out[2] is row[0], the ten-minute slot: its duration rises to a quantum while its end stays at
  // 09:10.
  EXPECT_EQ(out[2].duration_ms, kOneQuantum);
  EXPECT_EQ(out[2].start_at, row[0].start_at);
  EXPECT_EQ(out[2].end_at, row[0].end_at);  // no layout: the old end stays
}

}  // namespace
}  // namespace tidemarrow
