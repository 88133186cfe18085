/*
 * Checks the steps that make a new slot list from an old one, and the helpers that pick out hole
 * ids and row groups. A test builds a small row with the shared builders, hands it to a step and
 * compares what comes back with the untouched input or with a list of ids. Ids match exactly, and
 * positions count in the input row. The rows mix locked, done and zero-length slots because these
 * are where the steps differ.
 */
#include "timeline/math/orderings/orderings_collects.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "orderings_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_orderings;
using Ids = std::vector<std::string>;

// Works on its own copy, so a builder call can be wrapped where it stands.
Slot locked(Slot s) {
  s.locked = true;
  return s;
}

std::vector<bool> locks_of(const std::vector<Slot>& slots) {
  std::vector<bool> out;
  for (const Slot& s : slots) out.push_back(s.locked);
  return out;
}

TEST(Collects, EveryStepOverAnEmptyInputIsEmpty) {
  EXPECT_TRUE(apply_lock_if_listed({}, {"a"}).empty());
  EXPECT_TRUE(lock_listed_in_place({}, {"a"}).empty());
  EXPECT_TRUE(unlock_listed_in_place({}, {"a"}).empty());
  EXPECT_TRUE(raise_lengths_in_place({}).empty());
  // Position 0 is already past the end of an empty row, so the step must accept an edited position
  // that names no slot. The drop position 0 given to rejoin_pieces_in_place below is the same
  // case.
  EXPECT_TRUE(shift_tail_in_place({}, 0, kOneHour).empty());
  EXPECT_TRUE(lay_back_to_back_in_place({}, ZonedMs(0)).empty());
  EXPECT_TRUE(drop_listed_slots({}, {"a"}).empty());
  EXPECT_TRUE(collect_stale_holes({}, {}, {}, [](const auto&, const auto&) { return true; }).empty());
  EXPECT_TRUE(rejoin_pieces_in_place({}, {0}, {}).empty());
  // A key without a group adds nothing, not even an empty group.
  EXPECT_TRUE(take_row_groups({"r"}, {}).empty());
}

// The row starts as false, true, false and is const, so each expectation counts from that same
// state. The "A" in the list matches nothing, since ids compare by case.
TEST(LockSteps, SetOrClearTheFlagOnListedSlotsOnly) {
  const std::vector<Slot> row = {make_slot("a"), locked(make_slot("b")), make_slot("c")};
  EXPECT_EQ(locks_of(lock_listed_in_place(row, {})), locks_of(row));
  EXPECT_EQ(locks_of(lock_listed_in_place(row, {"a", "A"})), (std::vector<bool>{true, true, false}));
  // "b" is not listed and keeps its lock: a slot left out of the list is passed over, not
  // unlocked.
  EXPECT_EQ(locks_of(apply_lock_if_listed(row, {"c"})), (std::vector<bool>{false, true, true}));
  EXPECT_EQ(locks_of(unlock_listed_in_place(row, {"b"})), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(locks_of(unlock_listed_in_place(row, {"a"})), (std::vector<bool>{false, true, false}));

  // Putting the one cleared flag back must give the input again, which compares the other fields
  // without naming them.
  auto unlocked = unlock_listed_in_place(row, {"b"});
  unlocked[1].locked = true;
  EXPECT_EQ(unlocked, row) << "no other field changes";
}

// The quantum is a minimum, not a grid: 0 becomes 900'000, while 900'001 stays and is not rounded
// up to a multiple. The raised slot still ends where it starts, so after this step its length and
// its end no longer agree.
TEST(RaiseLengths, OnlyLengthBelowOneQuantumChanges) {
  Slot zero = timed_slot("zero", kMonday, 0);
  Slot just_over = timed_slot("over", kMonday, 900'001);
  const auto raised = raise_lengths_in_place({zero, just_over});
  EXPECT_EQ(raised[0].duration_ms.ms(), kQuantumMs);
  EXPECT_EQ(raised[0].end_at, zero.end_at) << "times are kept";
  EXPECT_EQ(raised[1], just_over);
}

// Position 2 is the edited slot. The slots before it must stay in place, and those after it cover
// the cases that decide who moves: locked, pending, done, and one whose start did not read.
TEST(ShiftTail, EditedSlotAndLaterMovableOnesMove) {
  const Duration shift = 30 * kOneMinute;
  const std::vector<Slot> row = {
      timed_slot("before-0", kMonday, kHourMs),
      timed_slot("before-1", kMonday + kHourMs, 0),
      locked(timed_slot("edited", kMonday + 2 * kHourMs, kHourMs)),
      locked(timed_slot("locked-after", kMonday + 3 * kHourMs, kHourMs)),
      timed_slot("pending-after", kMonday + 4 * kHourMs, 0),
      timed_slot("done-after", kMonday + 5 * kHourMs, kHourMs, SlotStatus::Done),
      make_slot("broken-after", "not a time"),
  };
  const auto out = shift_tail_in_place(row, 2, shift);
  ASSERT_EQ(ids_of(out), ids_of(row));

  EXPECT_EQ(out[0], row[0]);
  EXPECT_EQ(out[1].start_at, row[1].start_at) << "before the edited slot nothing moves";
  // Lengths are raised over the whole row, also before the edited position.
  EXPECT_EQ(out[1].duration_ms.ms(), kQuantumMs);

  EXPECT_EQ(out[2].start_at, iso(kMonday + 2 * kHourMs) + shift) << "the edited slot moves though locked";
  EXPECT_EQ(out[2].end_at, iso(kMonday + 3 * kHourMs) + shift);
  EXPECT_EQ(out[3], row[3]);
  EXPECT_EQ(out[4].start_at, iso(kMonday + 4 * kHourMs) + shift) << "a fixed slot does not stop the shift";
  // The end is the new start plus the raised length, not the old end plus the shift: 04:00 moves
  // to 04:30 and ends at 04:45. Shifting the old end, which equals the start, would give 04:30.
  EXPECT_EQ(out[4].end_at, iso(kMonday + 4 * kHourMs) + shift + kOneQuantum);
  EXPECT_EQ(out[4].duration_ms.ms(), kQuantumMs);
  EXPECT_EQ(out[5], row[5]);
  EXPECT_EQ(out[6].start_at, iso(0) + shift) << "an unreadable start counts as 0";
  // make_slot sets no end, so this one can only come from the start and the length: 0 plus 30
  // minutes plus one hour.
  EXPECT_EQ(out[6].end_at, iso(0) + shift + kOneHour);
}

// With a shift of zero the zero-length slot keeps its old end, although its length is raised. The
// end is worked out anew only for slots that really move.
TEST(ShiftTail, NoShiftMovesNothingButStillRaisesLengths) {
  const std::vector<Slot> row = {timed_slot("a", kMonday, 0), timed_slot("b", kMonday + kHourMs, kHourMs)};
  const auto out = shift_tail_in_place(row, 0, Duration(0));
  EXPECT_EQ(out[0].start_at, row[0].start_at);
  EXPECT_EQ(out[0].end_at, row[0].end_at);
  EXPECT_EQ(out[0].duration_ms.ms(), kQuantumMs);
  EXPECT_EQ(out[1], row[1]);
}

// The cursor starts at 1'000. The first slot takes 1'000 to 3'601'000, the locked one keeps its
// own times, and the last starts at 3'601'000 with 0 raised to 900'000, so it ends at 4'501'000.
TEST(LayBackToBack, MovableSlotsFollowTheCursorAndEveryOneIsNumbered) {
  Slot first = timed_slot("first", kMonday, kHourMs);
  // A number other than 0 shows that the 0 expected below is written by the step and not left
  // over.
  first.sort_order = 7;
  const Slot fixed = locked(timed_slot("fixed", kMonday + 9 * kHourMs, kHourMs));
  const Slot last = timed_slot("last", kMonday, 0);
  const auto out = lay_back_to_back_in_place({first, fixed, last}, ZonedMs(1'000));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].start_at, iso(1'000));
  EXPECT_EQ(out[0].end_at, iso(3'601'000));
  EXPECT_EQ(out[0].sort_order, 0);
  EXPECT_EQ(out[1].start_at, fixed.start_at);
  EXPECT_EQ(out[1].end_at, fixed.end_at);
  EXPECT_EQ(out[1].sort_order, 1);
  // The locked slot lies nine hours into Monday, yet the cursor does not jump to its end: fixed
  // slots take a number but no room.
  EXPECT_EQ(out[2].start_at, iso(3'601'000));
  EXPECT_EQ(out[2].end_at, iso(4'501'000));
  EXPECT_EQ(out[2].duration_ms.ms(), kQuantumMs);
  EXPECT_EQ(out[2].sort_order, 2);
}

// Both slots named "a" go, the listed "c" matches nothing and does no harm, and "B" stays because
// case counts.
TEST(DropListed, RemovesExactIdsOnly) {
  const std::vector<Slot> row = {make_slot("a"), make_slot("b"), make_slot("a"), make_slot("B")};
  EXPECT_EQ(ids_of(drop_listed_slots(row, {"a", "c"})), (Ids{"b", "B"}));
  EXPECT_EQ(drop_listed_slots(row, {}), row);
}

// A hole is stale when no loaded slot has its id, when that slot's row has no group, or when the
// callback says no. The four holes meet these in turn: "gone", "orphan" and "closed" fail one
// each, "open" passes.
TEST(StaleHoles, YieldsHolesWhoseSlotRowOrTestFails) {
  Slot open = make_slot("open");
  open.row_id = "row-1";
  Slot closed = make_slot("closed");
  closed.row_id = "row-1";
  Slot orphan = make_slot("orphan");
  orphan.row_id = "row-gone";
  // If the last slot with an id won, the hole "open" would be looked up in "row-gone" and reported
  // as stale.
  Slot twin = make_slot("open");  // a later slot with the same id is never looked at
  twin.row_id = "row-gone";
  const std::vector<Slot> loaded = {open, closed, orphan, twin};
  const SlotsByRow rows = {{"row-1", {open, closed}}};
  std::vector<std::string> asked;
  // Records its calls and checks that it is handed the whole row group, not just the one slot.
  auto still_open = [&](const std::vector<Slot>& row, const std::string& id) {
    EXPECT_EQ(row.size(), 2u);
    asked.push_back(id);
    return id == "open";
  };
  EXPECT_EQ(collect_stale_holes({"gone", "open", "closed", "orphan"}, loaded, rows, still_open),
            (Ids{"gone", "closed", "orphan"}));
  // The callback runs only once slot and row are both found, so "gone" and "orphan" never reach
  // it.
  EXPECT_EQ(asked, (Ids{"open", "closed"}));
}

// Positions refer to the input row, so dropping 1 does not renumber what follows. Position 3 is
// both dropped and replaced, and the drop wins: "joined-3" does not appear.
TEST(RejoinPieces, DropsAndReplacesByPosition) {
  const std::vector<Slot> row = {make_slot("s0"), make_slot("s1"), make_slot("s2"), make_slot("s3"), make_slot("s4")};
  std::unordered_map<std::size_t, Slot> joined = {{0, make_slot("joined-0")}, {3, make_slot("joined-3")}};
  EXPECT_EQ(ids_of(rejoin_pieces_in_place(row, {1, 3}, joined)), (Ids{"joined-0", "s2", "s4"}));
  EXPECT_EQ(rejoin_pieces_in_place(row, {}, {}), row);
}

// The order comes from the keys, not from the map. The unknown key is skipped, and the second
// "row-b" adds nothing because that group has already been given out.
TEST(TakeRowGroups, EachGroupOnceInKeyOrder) {
  SlotsByRow groups = {{"row-a", {make_slot("a1"), make_slot("a2")}}, {"row-b", {make_slot("b1")}}};
  const auto out = take_row_groups({"row-b", "row-missing", "row-a", "row-b"}, groups);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(ids_of(out[0]), (Ids{"b1"}));
  EXPECT_EQ(ids_of(out[1]), (Ids{"a1", "a2"}));
}

}  // namespace
}  // namespace tidemarrow
