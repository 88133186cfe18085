/*
 * Tests the slot sorts, which differ in their keys and in what they move: slots, pointers to
 * slots, positions in a list, or span triples. Tables of small inputs drive most tests, and the
 * sorts work in place, so input is built or copied anew for each call. Two rules run through the
 * cases: a start that doesn't read counts as the epoch, and items with equal keys keep their input
 * order. Several tests sort a second fresh copy and expect the same result.
 */
#include "timeline/math/orderings/orderings_slots.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "orderings_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_orderings;
using Ids = std::vector<std::string>;

// Short form of a slot, so that a case fits on a line or two; build turns it into full slots.
struct StartedSlot {
  const char* id;
  const char* start_at;
  std::int64_t sort_order;
};

std::vector<Slot> build(const std::vector<StartedSlot>& items) {
  std::vector<Slot> slots;
  for (const auto& s : items) slots.push_back(make_slot(s.id, s.start_at, s.sort_order));
  return slots;
}

// One input, the order under start-then-order and the order under start only.
struct StartCase {
  const char* name;
  std::vector<StartedSlot> input;
  Ids by_start_then_order;
  // Differs from the list above only where starts tie: sort order isn't read, so input order
  // stands.
  Ids by_start_only;
};

const std::vector<StartCase>& start_cases() {
  // Some keys worked out: 10:00+01:00 is 09:00Z, so z and y tie and their sort orders 2 and 1
  // decide. "2025-03-03" has no time and counts as 0, level with the empty start and the real
  // epoch, while 23:00 on the last day of 1969 is -3,600,000 and goes ahead. 09:00:00.0004 falls
  // in the same millisecond as 09:00:00, but .001 is one later.
  static const std::vector<StartCase> cases = {
      {"empty", {}, {}, {}},
      {"one item", {{"a", "2025-03-03T09:00:00Z", 0}}, {"a"}, {"a"}},
      {"plain time order",
       {{"c", "2025-03-03T11:00:00Z", 0}, {"a", "2025-03-03T09:00:00Z", 9}, {"b", "2025-03-03T10:00:00Z", 0}},
       {"a", "b", "c"},
       {"a", "b", "c"}},
      {"same instant in two forms: sortOrder decides, or input order",
       {{"z", "2025-03-03T09:00:00Z", 2}, {"y", "2025-03-03T10:00:00+01:00", 1}},
       {"y", "z"},
       {"z", "y"}},
      {"unreadable starts count as 1970-01-01",
       {{"later", "2025-03-03T09:00:00Z", -5},
        {"empty", "", 3},
        {"date-only", "2025-03-03", 1},
        {"before-1970", "1969-12-31T23:00:00Z", 7},
        {"epoch", "1970-01-01T00:00:00Z", 2}},
       {"before-1970", "date-only", "epoch", "empty", "later"},
       {"before-1970", "empty", "date-only", "epoch", "later"}},
      {"sortOrder is signed",
       {{"five", "2025-03-03T09:00:00Z", 5}, {"minus", "2025-03-03T09:00:00Z", -1}, {"zero", "2025-03-03T09:00:00Z", 0}},
       {"minus", "zero", "five"},
       {"five", "minus", "zero"}},
      {"below a millisecond is the same start",
       {{"milli", "2025-03-03T09:00:00.001Z", 0},
        {"plain", "2025-03-03T09:00:00Z", 1},
        {"micro", "2025-03-03T09:00:00.0004Z", 0}},
       {"micro", "plain", "milli"},
       {"plain", "micro", "milli"}},
      {"equal keys keep input order",
       {{"b", "2025-03-03T09:00:00Z", 1}, {"a", "2025-03-03T09:00:00Z", 1}, {"c", "2025-03-03T09:00:00Z", 1}},
       {"b", "a", "c"},
       {"b", "a", "c"}},
  };
  return cases;
}

TEST(SlotsByStart, FollowStartThenOrderAndStartOnly) {
  for (const auto& c : start_cases()) {
    SCOPED_TRACE(c.name);
    auto by_order = build(c.input);
    sort_slots_by_start_then_order(by_order);
    EXPECT_EQ(ids_of(by_order), c.by_start_then_order);

    auto by_start = build(c.input);
    sort_slots_by_start(by_start);
    EXPECT_EQ(ids_of(by_start), c.by_start_only);

    const auto records = build(c.input);
    auto refs = refs_to(records);
    // Moving pointers must give the same order as moving the slots did above.
    sort_slot_refs_by_start(refs);
    EXPECT_EQ(ids_of(refs), c.by_start_only);
    EXPECT_EQ(records, build(c.input)) << "sorting references leaves the records alone";
  }
}

// A row sorted but for its last slot: the case a re-lay meets most.
TEST(SlotsByStart, InsertTailPlacesTheLastItemAmongSortedOnes) {
  auto row = build({{"a", "2025-03-03T08:00:00Z", 0},
                    {"c", "2025-03-03T10:00:00Z", 0},
                    {"d", "2025-03-03T11:00:00Z", 0},
                    {"b", "2025-03-03T09:00:00Z", 0}});
  // Only b is out of place: its 09:00 goes between 08:00 and 10:00, past two slots. The sort
  // orders are all 0, so start alone decides.
  sort_slots_by_start_then_order(row);
  EXPECT_EQ(ids_of(row), (Ids{"a", "b", "c", "d"}));
}

TEST(SlotsByOrderThenId, SortOrderIsSignedAndIdsGoByBytes) {
  // The largest value next to -3 catches a comparison done by subtraction: kMax - (-3) doesn't fit
  // in 64 bits.
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* name;
    std::vector<StartedSlot> input;
    Ids expected;
  };
  // Bytes decide between ids: S (0x53) comes before s (0x73), an id before a longer one that
  // begins with it, and slot-10 before slot-9 because the character 1 is below 9.
  const Case cases[] = {
      {"signed sortOrder, largest last",
       {{"max", "", kMax}, {"two", "", 2}, {"minus", "", -3}, {"zero", "", 0}},
       {"minus", "zero", "two", "max"}},
      {"ids in byte order, not numeric, not folded",
       {{"slot-9", "", 0}, {"slot-10", "", 0}, {"Slot", "", 0}, {"slot", "", 0}, {"slot-1", "", 0}},
       {"Slot", "slot", "slot-1", "slot-10", "slot-9"}},
      {"sortOrder before id", {{"a", "", 2}, {"b", "", 1}}, {"b", "a"}},
      {"start plays no part",
       {{"late", "2025-03-03T12:00:00Z", 0}, {"early", "2025-03-03T08:00:00Z", 1}},
       {"late", "early"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto slots = build(c.input);
    sort_slots_by_order_then_id(slots);
    EXPECT_EQ(ids_of(slots), c.expected);
    auto again = build(c.input);
    sort_slots_by_order_then_id(again);
    EXPECT_EQ(ids_of(again), c.expected);
  }
}

TEST(SlotsByOrderThenId, EqualOrderAndIdKeepInputOrder) {
  auto slots = build({{"x", "", 1}, {"x", "", 1}, {"a", "", 1}});
  // Titles are no sort key, so they can tell the two equal x slots apart.
  slots[0].title = "first";
  slots[1].title = "second";
  sort_slots_by_order_then_id(slots);
  ASSERT_EQ(ids_of(slots), (Ids{"a", "x", "x"}));
  EXPECT_EQ(slots[1].title, "first");
  EXPECT_EQ(slots[2].title, "second");
}

TEST(SlotRefsById, ByteOrderAndStableOnEqualIds) {
  auto records = build({{"slot-9", "", 0}, {"b", "", 1}, {"B", "", 2}, {"b", "", 3}});
  auto refs = refs_to(records);
  sort_slot_refs_by_id(refs);
  ASSERT_EQ(ids_of(refs), (Ids{"B", "b", "b", "slot-9"}));
  EXPECT_EQ(refs[1]->sort_order, 1);
  EXPECT_EQ(refs[2]->sort_order, 3);
  auto again = refs_to(records);
  sort_slot_refs_by_id(again);
  // This compares pointers, so the two records with id b can't pass for each other.
  EXPECT_EQ(again, refs);
  EXPECT_EQ(ids_of(records), (Ids{"slot-9", "b", "B", "b"}));
}

TEST(SlotRefsListedLast, PinnedAfterOthersThenStartThenOrder) {
  struct Case {
    const char* name;
    std::vector<StartedSlot> input;
    std::vector<std::string> pinned;
    Ids expected;
  };
  // Without pins this day sorts to b at 08:00, c at 09:00, a at 10:00; a pin then moves its slot
  // behind the unpinned ones.
  const std::vector<StartedSlot> day = {
      {"a", "2025-03-03T10:00:00Z", 0}, {"b", "2025-03-03T08:00:00Z", 0}, {"c", "2025-03-03T09:00:00Z", 0}};
  // Being pinned outranks start, and start outranks sort order: free at 12:00 comes before the
  // pinned 09:00 slots, and p1 with order 1 before p2 with order 2. In the last case broken and
  // epoch both start at 0, so their orders 4 and 5 decide.
  const Case cases[] = {
      {"a pinned slot comes last although it starts first", day, {"b"}, {"c", "a", "b"}},
      {"no pins: start then order", day, {}, {"b", "c", "a"}},
      {"pins match exactly: case counts", day, {"B"}, {"b", "c", "a"}},
      {"pins match exactly: no trimming", day, {"b "}, {"b", "c", "a"}},
      {"a pin of no slot changes nothing", day, {"zzz"}, {"b", "c", "a"}},
      {"two pinned slots sort by start between themselves", day, {"a", "b"}, {"c", "b", "a"}},
      {"same start: sortOrder decides within a group",
       {{"p2", "2025-03-03T09:00:00Z", 2}, {"p1", "2025-03-03T09:00:00Z", 1}, {"free", "2025-03-03T12:00:00Z", 9}},
       {"p1", "p2"},
       {"free", "p1", "p2"}},
      {"unreadable start is the epoch within its group",
       {{"later", "2025-03-03T09:00:00Z", 0}, {"epoch", "1970-01-01T00:00:00Z", 5}, {"broken", "", 4}},
       {},
       {"broken", "epoch", "later"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto records = build(c.input);
    auto refs = refs_to(records);
    sort_slot_refs_listed_last(refs, c.pinned);
    EXPECT_EQ(ids_of(refs), c.expected);
    auto again = refs_to(records);
    sort_slot_refs_listed_last(again, c.pinned);
    EXPECT_EQ(again, refs);
  }
}

TEST(SlotIndicesByStart, PositionsMoveAndTheListStays) {
  // B and C share a start, and C has the smaller sort order. That {0, 1, 2} still gives 1, 2, 0
  // shows that this sort doesn't read it.
  const auto slots = build({{"A", "2025-03-03T10:00:00Z", 0},
                            {"B", "2025-03-03T09:00:00Z", 5},
                            {"C", "2025-03-03T09:00:00Z", 1},
                            {"D", "", 0}});
  struct Case {
    std::vector<std::size_t> positions;
    std::vector<std::size_t> expected;
  };
  const Case cases[] = {
      {{0, 1, 2}, {1, 2, 0}},
      {{2, 1}, {2, 1}},  // same start, no further key: input order
      {{0, 3}, {3, 0}},  // an unreadable start is the epoch
      {{}, {}},
      {{2}, {2}},
  };
  for (const auto& c : cases) {
    auto positions = c.positions;
    sort_slot_indices_by_start(positions, slots);
    EXPECT_EQ(positions, c.expected);
    auto again = c.positions;
    sort_slot_indices_by_start(again, slots);
    EXPECT_EQ(again, c.expected);
  }
  // Positions index into slots, so if the list itself were reordered they would point at other
  // slots.
  EXPECT_EQ(ids_of(slots), (Ids{"A", "B", "C", "D"}));
}

TEST(Texts, SortInByteOrder) {
  std::vector<std::string> texts = {"b", "é", "B", "a", "a9", "a10", "", "a"};
  sort_texts(texts);
  // In UTF-8, é begins with byte 0xC3, and std::string compares bytes as unsigned, so it follows
  // the ASCII texts. a10 precedes a9 because the character 1 is below 9.
  EXPECT_EQ(texts, (Ids{"", "B", "a", "a", "a10", "a9", "b", "é"}));
  std::vector<std::string> again = {"b", "é", "B", "a", "a9", "a10", "", "a"};
  sort_texts(again);
  EXPECT_EQ(again, texts);
}

TEST(SlotIndicesByStartThenOrder, StartThenSignedOrderThenInputOrder) {
  // Positions 2 and 3 agree in start and order, so {3, 2} must stay as given and not fall back to
  // position order. Position 0 has the smallest sort order but the latest start, so it goes behind
  // the others.
  const auto slots = build({{"late-small", "2025-03-03T10:00:00Z", -9},
                            {"nine-b", "2025-03-03T09:00:00Z", 2},
                            {"nine-a", "2025-03-03T09:00:00Z", 1},
                            {"nine-a-twin", "2025-03-03T09:00:00Z", 1},
                            {"broken", "not a time", 50},
                            {"nine-neg", "2025-03-03T09:00:00Z", -1}});
  struct Case {
    const char* name;
    std::vector<std::size_t> positions;
    std::vector<std::size_t> expected;
  };
  const Case cases[] = {
      {"same start: smaller sortOrder first", {1, 2}, {2, 1}},
      {"same start and order: input order", {3, 2}, {3, 2}},
      {"unreadable start before later starts whatever the order", {0, 4}, {4, 0}},
      {"negative sortOrder before zero and up", {1, 5, 2}, {5, 2, 1}},
      {"repeated position stays", {2, 2, 0}, {2, 2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto positions = c.positions;
    sort_slot_indices_by_start_then_order(positions, slots);
    EXPECT_EQ(positions, c.expected);
    auto again = c.positions;
    sort_slot_indices_by_start_then_order(again, slots);
    EXPECT_EQ(again, c.expected);
  }
  // Positions 2 and 1 both start at 09:00, with orders 1 and 2. For the tied 2 and 3 the answer
  // must be false both ways, or the sorts would not have a strict order to work with.
  EXPECT_TRUE(by_start_then_order_at(slots, 2, 1));
  EXPECT_FALSE(by_start_then_order_at(slots, 1, 2));
  EXPECT_FALSE(by_start_then_order_at(slots, 2, 3)) << "equal is not before";
  EXPECT_FALSE(by_start_then_order_at(slots, 3, 2));
}

TEST(SpanTriples, StartThenEndThenId) {
  const std::int64_t nine = kMonday + 9 * kHourMs;
  auto at_nine = [&](const char* id, std::int64_t duration) { return timed_slot(id, nine, duration); };
  struct Case {
    const char* name;
    std::vector<Slot> slots;
    Ids expected;
  };
  // In the first case b runs from 08:00 to 11:00 and a from 09:00 to 10:00; b's later end doesn't
  // count because start comes first. In the last, lengths of 15, 0 and 1 minutes all end at 09:15,
  // so ids decide. By raw length r would come before q.
  const Case cases[] = {
      {"start first", {at_nine("a", kHourMs), timed_slot("b", nine - kHourMs, 3 * kHourMs)}, {"b", "a"}},
      {"equal start: earlier end first whatever the ids",
       {at_nine("a", 2 * kHourMs), at_nine("z", kHourMs)},
       {"z", "a"}},
      {"equal start and end: byte order of ids",
       {at_nine("a9", kHourMs), at_nine("ab", kHourMs), at_nine("a10", kHourMs), at_nine("a", kHourMs)},
       {"a", "a10", "a9", "ab"}},
      {"a short slot ends one quantum after its start",
       {at_nine("q", kQuantumMs), at_nine("p", 0), at_nine("r", 60'000)},
       {"p", "q", "r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SpanTriple> triples;
    // A triple points at its slot, so the loop has to take references into c.slots; a loop copy
    // would be gone by the time the ids are read.
    for (const Slot& s : c.slots) triples.push_back(span_triple_of(s));
    auto again = triples;
    sort_spans_by_start_end_id(triples);
    Ids ids;
    for (const auto& t : triples) ids.push_back(t.slot->id);
    EXPECT_EQ(ids, c.expected);
    sort_spans_by_start_end_id(again);
    for (std::size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].slot, triples[i].slot);
  }
}

TEST(SpanTriples, TripleOfASlotCarriesItsSpan) {
  const Slot zero = timed_slot("z", kMonday, 0);
  const SpanTriple t = span_triple_of(zero);
  EXPECT_EQ(t.start.ms(), kMonday);
  EXPECT_EQ(t.end.ms(), kMonday + kQuantumMs);
  EXPECT_EQ(t.slot, &zero);
  // The slot passed in is a temporary that ends with this statement, so the triple's pointer must
  // not be followed afterwards; the checks read just start and end. The unreadable start gives 0,
  // and make_slot's length of one hour gives the end.
  const SpanTriple broken = span_triple_of(make_slot("b", "garbage"));
  EXPECT_EQ(broken.start.ms(), 0);
  EXPECT_EQ(broken.end.ms(), kHourMs);
}

}  // namespace
}  // namespace tidemarrow
