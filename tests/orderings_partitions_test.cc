/*
 * Checks the functions that split a row of slots in two by a rule on lock, status, id, day or end.
 * The tests give a row to one of them and compare both halves as lists of ids, so a slot that is
 * lost, doubled or moved out of order shows up. Which half means what depends on the function: the
 * first holds the fixed slots in some and the matching ones in others. The rules also differ on
 * the same slot, as a missed slot is fixed for a drop but may be replanned.
 */
#include "timeline/math/orderings/orderings_partitions.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orderings_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_orderings;
using Ids = std::vector<std::string>;

// Sets both fields each time, so wrapping a slot that is already locked clears its lock unless
// true is passed.
Slot with(Slot s, SlotStatus status, bool locked = false) {
  s.status = status;
  s.locked = locked;
  return s;
}

// An empty pair of braces stands for two empty halves, which the empty-input test relies on.
struct Expected {
  Ids first;
  Ids second;
};

// Compares ids and their order only. Tests that care about other fields, or that use one id twice,
// check the slots themselves as well.
void expect_split(const SlotPartition& got, const Expected& want) {
  EXPECT_EQ(ids_of(got.first), want.first);
  EXPECT_EQ(ids_of(got.second), want.second);
}

TEST(Partitions, EmptyInputGivesTwoEmptyLists) {
  expect_split(partition_fixed_for_drop({}, {"a"}), {});
  expect_split(partition_done_or_listed({}, {"a"}), {});
  expect_split(partition_replannable({}, ZonedMs(0)), {});
  expect_split(partition_by_end_after({}, ZonedMs(0)), {});
  expect_split(partition_task_pieces({}, "t"), {});
}

TEST(Partitions, SlotsPassUnchangedInInputOrder) {
  std::vector<Slot> row = {with(timed_slot("A", kMonday, kHourMs), SlotStatus::Done),
                           timed_slot("B", kMonday + kHourMs, kHourMs),
                           with(timed_slot("C", kMonday + 2 * kHourMs, kHourMs), SlotStatus::Missed),
                           timed_slot("D", kMonday + 3 * kHourMs, kHourMs)};
  // A field the split has no use for, set to show that slots are handed on whole. "B" is at
  // position 1 in the row and at 0 in the second half.
  row[1].title = "kept whole";
  const auto split = partition_fixed_for_drop(row, {});
  expect_split(split, {{"A", "C"}, {"B", "D"}});
  EXPECT_EQ(split.second[0], row[1]);
}

// Pending, return and started slots can move; the other four statuses are fixed, and a lock fixes
// a slot that could otherwise move.
TEST(Partitions, FixedForDrop) {
  const Slot base = timed_slot("x", kMonday, kHourMs);
  auto named = [&](const char* id, SlotStatus st, bool locked = false) {
    Slot s = with(base, st, locked);
    s.id = id;
    return s;
  };
  const std::vector<Slot> row = {named("locked-pending", SlotStatus::Pending, true),
                                 named("pending", SlotStatus::Pending),
                                 named("return", SlotStatus::Return),
                                 named("started", SlotStatus::Started),
                                 named("done", SlotStatus::Done),
                                 named("blocked", SlotStatus::Blocked),
                                 named("reserved", SlotStatus::Reserved),
                                 named("missed", SlotStatus::Missed)};
  expect_split(partition_fixed_for_drop(row, {}),
               {{"locked-pending", "done", "blocked", "reserved", "missed"}, {"pending", "return", "started"}});
  // A listed id fixes "return" whatever its status. "Started" differs in case from the slot's id
  // and changes nothing.
  expect_split(partition_fixed_for_drop(row, {"return", "Started"}),
               {{"locked-pending", "return", "done", "blocked", "reserved", "missed"}, {"pending", "started"}});
}

// The locked pending slot goes to the second half, and so does the missed one: only done counts as
// done. In the second call the list names "listed" first, yet the result follows the row.
TEST(Partitions, DoneOrListedIgnoresLock) {
  const std::vector<Slot> row = {with(make_slot("locked"), SlotStatus::Pending, true),
                                 with(make_slot("done"), SlotStatus::Done),
                                 with(make_slot("missed"), SlotStatus::Missed),
                                 with(make_slot("listed"), SlotStatus::Started)};
  expect_split(partition_done_or_listed(row, {}), {{"done"}, {"locked", "missed", "listed"}});
  expect_split(partition_done_or_listed(row, {"listed", "missed"}), {{"done", "missed", "listed"}, {"locked"}});
}

// A slot is replannable when the midnight that begins its UTC day is not before the instant, and
// it is not locked, blocked or reserved. The Wednesday slots differ only in lock and status, so
// they show that part of the rule, with missed as the one that stays replannable.
TEST(Partitions, ReplannableByUtcDayOfTheStart) {
  const std::int64_t tuesday = kMonday + kDayMs;
  const std::vector<Slot> row = {
      timed_slot("monday-late", kMonday + 23 * kHourMs, kHourMs),
      timed_slot("tuesday-early", tuesday, kHourMs),
      timed_slot("tuesday-noon", tuesday + 12 * kHourMs, kHourMs),
      with(timed_slot("locked-wed", tuesday + kDayMs, kHourMs), SlotStatus::Pending, true),
      with(timed_slot("blocked-wed", tuesday + kDayMs, kHourMs), SlotStatus::Blocked),
      with(timed_slot("reserved-wed", tuesday + kDayMs, kHourMs), SlotStatus::Reserved),
      with(timed_slot("missed-wed", tuesday + kDayMs, kHourMs), SlotStatus::Missed),
      with(make_slot("broken", "nope"), SlotStatus::Pending),
  };
  struct Case {
    const char* name;
    std::int64_t instant;
    Expected expected;
  };
  // One millisecond decides a whole day: at Tuesday 00:00 both Tuesday slots are replannable,
  // while at 00:00:00.001 their midnight lies before the instant, so even the one at noon is kept.
  // With instant 0 every day qualifies, and only lock and status hold slots back.
  const Case cases[] = {
      {"instant at a midnight keeps that day replannable",
       tuesday,
       {{"monday-late", "locked-wed", "blocked-wed", "reserved-wed", "broken"},
        {"tuesday-early", "tuesday-noon", "missed-wed"}}},
      {"instant inside a day keeps that whole day",
       tuesday + 1,
       {{"monday-late", "tuesday-early", "tuesday-noon", "locked-wed", "blocked-wed", "reserved-wed", "broken"},
        {"missed-wed"}}},
      {"an unreadable start is day 0",
       0,
       {{"locked-wed", "blocked-wed", "reserved-wed"},
        {"monday-late", "tuesday-early", "tuesday-noon", "missed-wed", "broken"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_split(partition_replannable(row, ZonedMs(c.instant)), c.expected);
  }
}

// A start of -1 belongs to the day that begins at -kDayMs. Plain integer division rounds toward
// zero and would give day 0, whose midnight is not before -kDayMs + 1, so the second expectation
// would fail.
TEST(Partitions, ReplannableDayRoundsTowardMinusInfinity) {
  const std::vector<Slot> before_epoch = {timed_slot("minus-one", -1, kHourMs)};
  expect_split(partition_replannable(before_epoch, ZonedMs(-kDayMs)), {{}, {"minus-one"}});
  expect_split(partition_replannable(before_epoch, ZonedMs(-kDayMs + 1)), {{"minus-one"}, {}});
}

// An end exactly at the instant is not after it. The zero-length slot starts 899'999 before the
// instant and, counted as one quantum, ends 1 after it; the length of -5 is raised likewise and
// ends exactly on it. Lock and status play no part.
TEST(Partitions, ByEndAfterUsesTheOneQuantumMinimum) {
  const std::int64_t instant = kMonday + 10 * kHourMs;
  Slot broken = make_slot("broken", "");
  broken.duration_ms = Duration(kHourMs);
  const std::vector<Slot> row = {
      timed_slot("ends-at", kMonday + 9 * kHourMs, kHourMs),
      timed_slot("ends-after", kMonday + 9 * kHourMs, kHourMs + 1),
      timed_slot("zero-length-ends-after", instant - kQuantumMs + 1, 0),
      timed_slot("negative-length-ends-at", instant - kQuantumMs, -5),
      with(timed_slot("locked-done-after", instant, kHourMs), SlotStatus::Done, true),
      broken,
  };
  expect_split(partition_by_end_after(row, ZonedMs(instant)),
               {{"ends-at", "negative-length-ends-at", "broken"},
                {"ends-after", "zero-length-ends-after", "locked-done-after"}});
  // The start counts as 0 and the length is one hour, so the end is kHourMs, one more than this
  // instant. No end was set on the slot, so it has to be worked out.
  expect_split(partition_by_end_after({broken}, ZonedMs(kHourMs - 1)), {{}, {"broken"}});
}

// A piece belongs to a task through part_of, or through its own id when part_of is empty. "task"
// with part_of "other" is therefore not a match, nor is "task-2", which only begins alike. The
// done piece is left out as no longer active, while the locked one stays in.
TEST(Partitions, TaskPiecesByTaskIdAndActiveStatus) {
  Slot first = make_slot("task");
  Slot later = make_slot("task~2");
  later.part_of = "task";
  Slot done = with(make_slot("task~3"), SlotStatus::Done);
  done.part_of = "task";
  Slot locked = with(make_slot("task~4"), SlotStatus::Return, true);
  locked.part_of = "task";
  Slot impostor = make_slot("task");
  impostor.part_of = "other";
  Slot longer = make_slot("task-2");
  const std::vector<Slot> row = {first, impostor, later, done, locked, longer};
  expect_split(partition_task_pieces(row, "task"), {{"task", "task~2", "task~4"}, {"task", "task~3", "task-2"}});
  const auto split = partition_task_pieces(row, "task");
  // Two slots share the id "task", so the id lists cannot tell which of them was turned away;
  // part_of can.
  EXPECT_EQ(split.second[0].part_of, "other");
}

}  // namespace
}  // namespace tidemarrow
