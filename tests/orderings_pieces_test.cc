/*
 * Checks the sorts and collectors for groups of piece ids, whose times come from looking the ids
 * up in a row of slots. An id or start that can't be resolved counts as 0 and so sorts first.
 * is_fixed_obstacle judges one slot, and collect_filtered_spans takes the same piece and id sets
 * and gives the spans of the obstacles in a row. Order matters throughout, so expected lists are
 * compared element by element.
 */
#include "timeline/math/orderings/orderings_pieces.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orderings_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_orderings;

using Ids = std::vector<std::string>;

// An empty group shows as "" so that each group keeps its place in the result.
Ids first_ids(const std::vector<PieceGroup>& groups) {
  Ids out;
  for (const PieceGroup& g : groups) out.push_back(g.piece_ids.empty() ? "" : g.piece_ids.front());
  return out;
}

TEST(SortPieceGroupsByFirstStart, OrdersByTheEarliestPieceKeepingTies) {
  const std::vector<Slot> row = {
      timed_slot("a1", kMonday + 10 * kHourMs, kHourMs), timed_slot("a2", kMonday + 8 * kHourMs, kHourMs),
      timed_slot("b1", kMonday + 8 * kHourMs, kHourMs),  timed_slot("c1", kMonday + 9 * kHourMs, kHourMs),
      make_slot("u1", ""),
  };
  std::vector<PieceGroup> groups = {
      {{"c1"}, false},
      {{"a1", "a2"}, true},  // earliest piece 08:00, like b's
      {{"b1"}, false},
      {{"c1", "x"}, false},  // an id without a slot starts at 0
      {{"u1"}, false},       // so does a slot whose start does not read
      {{}, false},           // and a group without ids
  };
  // The groups' earliest starts are 09:00, 08:00, 08:00, 0, 0 and 0. The three zeros come out
  // first, then the two at 08:00, then 09:00, with ties in input order, so the sort has to be
  // stable.
  sort_piece_groups_by_first_start(groups, row);
  EXPECT_EQ(first_ids(groups), (Ids{"c1", "u1", "", "a1", "b1", "c1"}));
  // Two groups begin with c1, so first_ids can't tell them apart; the full list shows that the one
  // with the unknown x came first.
  EXPECT_EQ(groups[0].piece_ids, (Ids{"c1", "x"}));
  EXPECT_TRUE(groups[3].in_progress);  // the flag travels with its group

  EXPECT_TRUE(by_earliest_piece_start({{"b1"}, false}, {{"c1"}, false}, row));
  // Both start at 08:00, and equal must not count as before: the standard sorts need a strict
  // order.
  EXPECT_FALSE(by_earliest_piece_start({{"a1", "a2"}, false}, {{"b1"}, false}, row));
}

TEST(SortPieceIdsByStart, UnreadableFirstAndTiesKeepTheirOrder) {
  std::vector<Slot> row = {timed_slot("p", kMonday + 9 * kHourMs, kHourMs),
                           timed_slot("q", kMonday + 8 * kHourMs, kHourMs),
                           timed_slot("r", kMonday + 9 * kHourMs, kHourMs), make_slot("e", "")};
  // A later slot with a repeated id is never looked at.
  row.push_back(timed_slot("p", kMonday, kHourMs));
  Ids ids = {"r", "p", "q", "e"};
  // Starts are 09:00 for r and p, 08:00 for q and 0 for e. Using the second p, at 00:00, would put
  // p ahead of q.
  sort_piece_ids_by_start(ids, row);
  EXPECT_EQ(ids, (Ids{"e", "q", "r", "p"}));
}

TEST(CollectGroupRefs, ListsEveryIdInGroupOrderRepeatsIncluded) {
  const std::vector<PieceGroup> groups = {{{"a", "b"}, false}, {{}, true}, {{"b", "c"}, false}};
  Ids ids;
  for (const std::string* id : collect_group_refs(groups)) ids.push_back(*id);
  EXPECT_EQ(ids, (Ids{"a", "b", "b", "c"}));
  // The results point into the caller's groups, so they hold only while those groups stay alive
  // and unchanged.
  EXPECT_EQ(collect_group_refs(groups)[0], &groups[0].piece_ids[0]);
}

TEST(IsFixedObstacle, FixedSlotsOfOtherWorkOrSettledPieces) {
  const Slot piece = timed_slot("P", kMonday, kHourMs, SlotStatus::Done);
  Slot locked_piece = piece;
  locked_piece.locked = true;
  Slot locked_offline = timed_slot("O", kMonday, kHourMs, SlotStatus::Blocked);
  locked_offline.delta = "lunch";
  locked_offline.locked = true;
  Slot locked_pending = timed_slot("L", kMonday, kHourMs);
  locked_pending.locked = true;
  // P is the piece itself and M another moving piece. A done M becomes an obstacle once it is in
  // the settled set too.
  const IdSet moving = {"P", "M"};
  struct Case {
    const char* name;
    Slot slot;
    IdSet settled;
    bool expected;
  };
  const Case cases[] = {
      {"the piece itself, even locked", locked_piece, {}, false},
      {"a locked Offline slot", locked_offline, {}, false},
      {"a pending unlocked slot", timed_slot("A", kMonday, kHourMs), {}, false},
      {"a locked pending slot", locked_pending, {}, true},
      {"a done moving piece not yet settled", timed_slot("M", kMonday, kHourMs, SlotStatus::Done), {}, false},
      {"a done moving piece once settled", timed_slot("M", kMonday, kHourMs, SlotStatus::Done), {"M"}, true},
      {"a done slot of another task", timed_slot("D", kMonday, kHourMs, SlotStatus::Done), {}, true},
      {"a missed slot", timed_slot("X", kMonday, kHourMs, SlotStatus::Missed), {}, true},
      {"a reserved slot", timed_slot("R", kMonday, kHourMs, SlotStatus::Reserved), {}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_fixed_obstacle(c.slot, piece, moving, c.settled), c.expected) << c.name;
  // With no moving ids every fixed slot is an obstacle.
  EXPECT_TRUE(is_fixed_obstacle(timed_slot("M", kMonday, kHourMs, SlotStatus::Done), piece, {}, {}));
}

TEST(CollectFilteredSpans, RawSpansOfTheObstaclesInRowOrder) {
  Slot unreadable = make_slot("U", "never");
  unreadable.status = SlotStatus::Blocked;
  unreadable.duration_ms = Duration(10 * 60'000);
  const std::vector<Slot> row = {
      timed_slot("D", kMonday + 5 * kHourMs, 0, SlotStatus::Done),  // no minimum length
      timed_slot("A", kMonday, kHourMs),
      unreadable,
      timed_slot("R", kMonday + kHourMs, kHourMs, SlotStatus::Reserved),
  };
  const std::vector<Span> spans = collect_filtered_spans(row, timed_slot("P", kMonday, kHourMs), {}, {});
  // D has length 0 and its span stays empty. U's start doesn't read, so it runs from 0 for its own
  // 10 minutes. D comes first though it starts last, and pending A is no obstacle. The helper
  // needs its namespace here because the local variable of the same name hides it.
  EXPECT_EQ(spans, testing_orderings::spans({{kMonday + 5 * kHourMs, kMonday + 5 * kHourMs},
                                              {0, 600'000},
                                              {kMonday + kHourMs, kMonday + 2 * kHourMs}}));
}

TEST(CollectValuesForKey, CopiesTheRowsGroupsInEntryOrder) {
  const std::vector<PieceGroupEntry> entries = {
      {"row-1", {{"a"}, false}}, {"row-2", {{"b"}, true}}, {"row-1", {{"c", "d"}, true}}};
  EXPECT_EQ(collect_values_for_key(entries, "row-1"),
            (std::vector<PieceGroup>{{{"a"}, false}, {{"c", "d"}, true}}));
  // Row ids match exactly, case included, and an unknown one gives an empty list.
  EXPECT_TRUE(collect_values_for_key(entries, "ROW-1").empty());
}

}  // namespace
}  // namespace tidemarrow
