// The scheduling pass over a few hundred generated rows: whatever the row,
// movable work never overlaps, no task loses or gains planned time, and the
// pass is a fixed point of itself.

#include <gtest/gtest.h>

#include <map>

#include "support/scheduling_fixtures.hh"
#include "support/test_calendar.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/pass/scheduling_pass.hh"
#include "timeline/math/pass/scheduling_pass_entry.hh"
#include "timeline/math/offline/started_offline.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

// A small deterministic generator (splitmix64), the same on every platform.
class Prng {
 public:
  explicit Prng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::int64_t below(std::int64_t n) {
    return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(n));
  }
  bool chance(int percent) { return below(100) < percent; }

 private:
  std::uint64_t state_;
};

// How generated movable work lies. Orderly: in time order without overlaps,
// each task's pieces one after another, on the quarter-hour grid in working
// hours, much like a stored row. Anywhere: as edited, imported or hand-made
// data may hold it, off the grid and overlapping, in any row order.
enum class Times { Orderly, Anywhere };

// Two weeks of one person: Offline frames on working days, some fixed work
// inside working hours, a started task now and then that began during the
// morning Offline time, and movable tasks (some in pieces).
std::vector<Slot> generate_row(Prng& rng, int row_index, Times times) {
  const std::string person = "p" + std::to_string(row_index);
  std::vector<Slot> row;
  int next_id = 0;
  auto add = [&](Slot s) {
    s.assignee_id = person;
    s.row_id = "row-" + person;
    s.sort_order = static_cast<std::int64_t>(row.size());
    row.push_back(std::move(s));
  };
  auto fresh_id = [&] { return "s" + std::to_string(next_id++); };
  auto quarter = [&](int n) { return 15 * static_cast<int>(rng.below(n)); };

  for (int day = 0; day < 14; ++day) {
    if (day % 7 >= 5) continue;
    const std::string d = std::to_string(day);
    add(offline("m" + d, at(day, 0), 9 * 60));
    add(offline("l" + d, at(day, 13), 60));
    add(offline("e" + d, at(day, 18), 6 * 60));
    if (rng.chance(20)) add(slot(fresh_id(), at(day, 7, quarter(6)), 15 + quarter(8), SlotStatus::Started));
  }

  const int fixed_count = static_cast<int>(rng.below(6));
  for (int i = 0; i < fixed_count; ++i) {
    static constexpr SlotStatus kFixed[] = {SlotStatus::Done, SlotStatus::Missed, SlotStatus::Reserved,
                                            SlotStatus::Pending};
    const SlotStatus status = kFixed[rng.below(4)];
    const int day = static_cast<int>(rng.below(12));
    Slot s =
        slot(fresh_id(), at(day, 9 + static_cast<int>(rng.below(8)), quarter(4)), 15 + quarter(6), status);
    if (status == SlotStatus::Pending) s.locked = true;
    add(std::move(s));
  }

  struct Piece {
    std::string id;
    std::string task;
  };
  std::vector<Piece> pieces;
  const int task_count = 3 + static_cast<int>(rng.below(12));
  for (int t = 0; t < task_count; ++t) {
    const std::string task = fresh_id();
    const int count = rng.chance(25) ? 2 + static_cast<int>(rng.below(2)) : 1;
    for (int p = 0; p < count; ++p) pieces.push_back({p == 0 ? task : task + "-p" + std::to_string(p), task});
  }
  // Pieces of different tasks interleave only in disorderly data.
  for (std::size_t i = 0; times == Times::Anywhere && i + 1 < pieces.size(); ++i) {
    if (rng.chance(30)) std::swap(pieces[i], pieces[i + 1]);
  }

  std::map<std::string, SlotStatus> status_of_task;
  ZonedMs cursor = at(0, 9);
  for (const Piece& piece : pieces) {
    static constexpr SlotStatus kActive[] = {SlotStatus::Pending, SlotStatus::Return, SlotStatus::Started};
    const SlotStatus status = status_of_task.try_emplace(piece.task, kActive[rng.below(3)]).first->second;
    ZonedMs start;
    std::int64_t minutes = 0;
    if (times == Times::Orderly) {
      // Back to back with small gaps, inside working hours.
      start = cursor + quarter(4) * kMin;
      if (time_of_day(start) >= 17 * kHour) start = day_start_of(start) + kDay + 9 * kHour;
      minutes = rng.chance(10) ? rng.below(15) : 15 + quarter(12);
      cursor = start + std::max<std::int64_t>(minutes, 15) * kMin;
    } else {
      start = at(static_cast<int>(rng.below(10)), static_cast<int>(rng.below(24)),
                 5 * static_cast<int>(rng.below(12)));
      minutes = rng.chance(10) ? rng.below(15) : 5 + 5 * rng.below(72);
    }
    Slot s = slot(piece.id, start, minutes, status);
    s.title = piece.task;  // pieces of one task share everything but their times and ids
    if (piece.id != piece.task) s.part_of = piece.task;
    add(std::move(s));
  }

  // Shuffle the row order a little: the pass must cope with any order.
  for (std::size_t i = 0; times == Times::Anywhere && i + 1 < row.size(); ++i) {
    if (rng.chance(30)) {
      const auto rest = static_cast<std::int64_t>(row.size() - i - 1);
      std::swap(row[i], row[i + 1 + static_cast<std::size_t>(rng.below(rest))]);
    }
  }
  return row;
}

std::map<std::string, std::int64_t> planned_time_by_task(const std::vector<Slot>& row) {
  std::map<std::string, std::int64_t> total;
  for (const Slot& s : row) total[s.task_id()] += slot_length(s).ms();
  return total;
}

bool overlaps(const Slot& a, const Slot& b) {
  const Span x = slot_span(a);
  const Span y = slot_span(b);
  return x.start < y.end && y.start < x.end;
}

void assert_work_kept_apart(const std::vector<Slot>& out, const std::string& trace) {
  const IdSet stay = started_inside_offline_ids(out);
  for (std::size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i].sort_order, static_cast<std::int64_t>(i)) << trace;
    if (!is_movable(out[i]) || stay.contains(out[i].id)) continue;
    for (std::size_t j = 0; j < out.size(); ++j) {
      ASSERT_FALSE(j != i && overlaps(out[i], out[j])) << out[i].id << " overlaps " << out[j].id << "\n"
                                                       << trace;
    }
  }
}

// Calendars differ from row to row: day starts, worked weekends, US holidays.
void vary_calendar(TestCalendar& cal, int row_index) {
  const std::string person = "p" + std::to_string(row_index);
  if (row_index % 3 == 1) cal.set_day_anchors(person, {DayAnchor{ZonedMs(0), 7 * kHour}});
  cal.set_work_weekends(row_index % 5 == 2);
  cal.set_skip_holidays(row_index % 4 == 3);
}

TEST(SchedulingPassProperty, AnyRowKeepsMovableWorkApartAndKeepsEachTasksTime) {
  OpenHoles holes;
  TestCalendar cal;
  Prng rng(20260105);
  for (int r = 0; r < 300; ++r) {
    vary_calendar(cal, r);
    for (Times times : {Times::Orderly, Times::Anywhere}) {
      const std::vector<Slot> input = generate_row(rng, r, times);
      const std::vector<Slot> out = schedule_rows(cal, holes, input, {});
      const std::string trace = "row " + std::to_string(r) + "\n" + dump_row(out);
      assert_work_kept_apart(out, trace);
      ASSERT_EQ(planned_time_by_task(out), planned_time_by_task(input)) << trace;
    }
  }
}

// The snapshot load re-lays every row and writes only what moved, so a row
// laid out once must come back unchanged from the next pass, even where the
// first pass had to pull overlapping or interleaved work apart.
TEST(SchedulingPassProperty, ALaidOutRowIsAFixedPointOfThePass) {
  OpenHoles holes;
  TestCalendar cal;
  Prng rng(7);
  for (int r = 0; r < 300; ++r) {
    vary_calendar(cal, r);
    for (Times times : {Times::Orderly, Times::Anywhere}) {
      const std::vector<Slot> laid_out = schedule_rows(cal, holes, generate_row(rng, r, times), {});
      const std::vector<Slot> again = schedule_rows(cal, holes, laid_out, {});
      ASSERT_EQ(dump_row(again), dump_row(laid_out)) << "row " << r;
      ASSERT_TRUE(again == laid_out) << "a pass changed a field in row " << r;
    }
  }
}

// A write lays its row out with the slot it placed pinned, and hands the
// row on with whether it holds still, for the lay-out step after it to take
// instead of its own pass (schedule_in_order over the row as stored). Some
// rows carry open holes, which a pass may close: a row that holds still
// must come back from that pass exactly, closing none, and the pass with
// the pin must lay out what schedule_rows does.
TEST(SchedulingPassProperty, APinnedRowThatHoldsStillComesBackFromTheNextPass) {
  TestCalendar cal;
  Prng rng(424242);
  int held = 0;
  for (int r = 0; r < 300; ++r) {
    vary_calendar(cal, r);
    for (Times times : {Times::Orderly, Times::Anywhere}) {
      std::vector<Slot> input = generate_row(rng, r, times);
      std::vector<std::string> movable;
      for (const Slot& s : input) {
        if (is_movable(s)) movable.push_back(s.id);
      }
      if (movable.empty()) continue;
      const std::string pinned = movable[static_cast<std::size_t>(rng.below(static_cast<std::int64_t>(movable.size())))];
      std::vector<std::string> hole_ids;
      for (const std::string& id : movable) {
        if (rng.chance(15)) hole_ids.push_back(id);
      }
      const std::string trace = "row " + std::to_string(r) + " pinned " + pinned;

      OpenHoles plain_holes(hole_ids);
      const std::vector<Slot> plain = schedule_rows(cal, plain_holes, input, {pinned});
      OpenHoles holes(hole_ids);
      const LaidRow laid = schedule_rows_pinned(cal, holes, input, {pinned});
      ASSERT_TRUE(laid.slots == plain) << trace;
      ASSERT_EQ(holes, plain_holes) << trace;
      if (!laid.holds_still) continue;
      ++held;
      OpenHoles tried = holes;
      const std::vector<Slot> again = schedule_in_order(cal, tried, laid.slots);
      ASSERT_EQ(dump_row(again), dump_row(laid.slots)) << trace;
      ASSERT_TRUE(again == laid.slots) << "the next pass changed a field, " << trace;
      ASSERT_EQ(tried, holes) << "the next pass closed a hole, " << trace;
    }
  }
  // Most rows settle: the hand-on is the common case, not a rare one.
  EXPECT_GT(held, 300);
}

}  // namespace
}  // namespace tidemarrow
