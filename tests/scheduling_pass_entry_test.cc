/*
 * Checks the ways into the scheduling pass that take a whole row, plus the split of mixed slots
 * into rows. One entry sorts by stored order before laying out, the other first packs the slots
 * from an anchor time. Results are compared as dumped text or slot by slot, and cal and holes come
 * from the shared fixture.
 */
#include "timeline/math/pass/scheduling_pass_entry.hh"

#include <gtest/gtest.h>

#include "support/scheduling_fixtures.hh"
#include "timeline/math/pass/scheduling_pass.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

class EntryTest : public EngineTest {};

TEST_F(EntryTest, InOrderLaysOutByStoredOrderThenId) {
  // All four start at 09:00, so time cannot decide the result. Orders 0, 1, 1, 2 do, and the tie
  // at 1 falls to the id, putting one-a before one-b although it is handed in last.
  const std::vector<Slot> row = {
      with_order(slot("two", at(0, 9), 60), 2), with_order(slot("zero", at(0, 9), 60), 0),
      with_order(slot("one-b", at(0, 9), 30), 1), with_order(slot("one-a", at(0, 9), 30), 1)};
  EXPECT_EQ(dump_row(schedule_in_order(cal, holes, row)),
            "Mon 09:00-10:00 zero pending\n"
            "Mon 10:00-10:30 one-a pending\n"
            "Mon 10:30-11:00 one-b pending\n"
            "Mon 11:00-12:00 two pending\n");
}

// A row handed in already in its order is laid out without a copy to
// sort: it must come out as the same row handed in any other order, and
// as the pass lays out the sorted row, for rows the pass leaves, moves,
// cuts over the night and joins again.
TEST_F(EntryTest, InOrderGivesTheSameRowWhicheverOrderItCameIn) {
  Slot cut_piece = with_order(slot("task~1", at(0, 11), 30), 3);
  cut_piece.part_of = "task";
  const std::vector<std::vector<Slot>> rows = {
      {with_order(slot("a", at(0, 9), 60), 0), with_order(slot("b", at(0, 10), 60), 1)},
      {with_order(slot("a", at(0, 9), 60), 0), with_order(slot("b", at(0, 9), 90), 1),
       with_order(locked(slot("l", at(0, 10), 30)), 2), with_order(slot("c", at(0, 8), 600), 3)},
      {with_order(slot("task", at(0, 9), 60), 0), with_order(slot("x", at(0, 10), 60), 1),
       with_order(slot("y", at(0, 16), 240), 2), cut_piece},
  };
  for (const std::vector<Slot>& in_order : rows) {
    std::vector<Slot> sorted = in_order;
    // schedule_rows takes closed holes out of the set it is given, so the reference run gets an
    // empty set of its own instead of the fixture's.
    OpenHoles none;
    const std::vector<Slot> expected = schedule_rows(cal, none, sorted, {});
    // Only the position in the vector is turned round. Each slot keeps its sort_order, so this
    // input has to be sorted before it can match.
    const std::vector<Slot> reversed(in_order.rbegin(), in_order.rend());
    EXPECT_EQ(schedule_in_order(cal, holes, in_order), expected) << dump_row(in_order);
    EXPECT_EQ(schedule_in_order(cal, holes, reversed), expected) << dump_row(in_order);
  }
}

TEST_F(EntryTest, FromAnchorPacksBackToBackBeforeThePass) {
  const std::vector<Slot> row = {with_order(slot("a", at(0, 10), 60), 0),
                                 with_order(slot("b", at(0, 15), 30), 1),
                                 with_order(slot("c", at(0, 16), 10), 2)};
  // The 07:00 anchor replaces the first slot's 10:00 start, and the gap before b goes: 60 minutes
  // reach 08:00, 30 more reach 08:30. The 10-minute slot c takes a full quarter hour, to 08:45.
  const std::vector<Slot> out = schedule_from_anchor(cal, holes, row, read_zoned_text("2026-01-05T07:00:00.000Z"));
  EXPECT_EQ(dump_row(out),
            "Mon 07:00-08:00 a pending\n"
            "Mon 08:00-08:30 b pending\n"
            "Mon 08:30-08:45 c pending\n");
  // The longer length must be stored in the slot too, not just show in its end time.
  EXPECT_EQ(out[2].duration_ms, 15 * kMin);
}

TEST_F(EntryTest, FromAnchorPacksOverALockedSlotAndThePassCutsAroundIt) {
  const std::vector<Slot> row = {with_order(slot("a", at(0, 9), 60), 0),
                                 with_order(locked(slot("l", at(0, 10), 30)), 1),
                                 with_order(slot("b", at(0, 13), 60), 2)};
  // With no anchor, packing starts at a's 09:00. The locked slot holds 10:00-10:30, so b moves up
  // from 13:00 only as far as 10:30.
  EXPECT_EQ(dump_row(schedule_from_anchor(cal, holes, row, std::nullopt)),
            "Mon 09:00-10:00 a pending\n"
            "Mon 10:00-10:30 l pending locked\n"
            "Mon 10:30-11:30 b pending\n");
}

TEST_F(EntryTest, FromAnchorWithoutAReadableAnchorStartsAtTheFirstSlot) {
  const std::vector<Slot> row = {with_order(slot("d", at(0, 8), 60, SlotStatus::Done), 0),
                                 with_order(slot("a", at(0, 12), 30), 1)};
  // The text does not read as a time, so the row starts at 08:00, where its first slot stands,
  // even though that slot is done. The pending slot then closes up from 12:00 to 09:00.
  EXPECT_EQ(dump_row(schedule_from_anchor(cal, holes, row, read_zoned_text("tomorrow"))),
            "Mon 08:00-09:00 d done\n"
            "Mon 09:00-09:30 a pending\n");
  EXPECT_TRUE(schedule_from_anchor(cal, holes, {}, read_zoned_text("2026-01-05T07:00:00.000Z")).empty());
}

TEST_F(EntryTest, GroupsSlotsByRowInFirstSeenOrder) {
  Slot a = slot("a", ZonedMs(0), 60);
  a.row_id = "row-2";
  Slot b = slot("b", ZonedMs(0), 60);
  b.row_id = "";
  Slot c = slot("c", ZonedMs(0), 60);
  c.row_id = "row-p1";
  Slot d = slot("d", ZonedMs(0), 60);
  d.row_id = "row-2";
  // Slot d joins a in the first group although b and c lie between them, so a row's slots need not
  // be neighbours in the input.
  const std::vector<std::vector<Slot>> rows = group_slots_by_row({a, b, c, d});
  // The slot without a row forms a row of its own, apart from the person's
  // named row.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(ids_of(rows[0]), (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(ids_of(rows[1]), (std::vector<std::string>{"b"}));
  EXPECT_EQ(ids_of(rows[2]), (std::vector<std::string>{"c"}));
}

}  // namespace
}  // namespace tidemarrow
