/*
 * Tests the collectors that turn slots into time spans or pick the slots that an edited slot may
 * collide with. A slot's span runs from its start for its length, with one quantum of 900,000 ms
 * as the minimum; the window helpers clip spans to a window or cut the window out of them. What a
 * collector keeps depends on task, lock, status or Offline mark, and results follow the order of
 * the input.
 */
#include "timeline/math/orderings/orderings_spans.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "orderings_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_orderings;
using Ids = std::vector<std::string>;
using Spans = std::vector<Span>;

// Sets the delta and leaves the status alone: the delta by itself makes a slot Offline.
Slot offline(std::string id, std::int64_t start, std::int64_t duration) {
  Slot s = timed_slot(std::move(id), start, duration);
  s.delta = "lunch";
  return s;
}

Slot with_status(Slot s, SlotStatus status) {
  s.status = status;
  return s;
}

TEST(SlotSpans, OneQuantumMinimumAndUnreadableStart) {
  const std::vector<Slot> row = {timed_slot("zero", 1'000, 0), timed_slot("long", 1'000, 900'001),
                                 make_slot("broken", "2025-03-03")};
  // 1,000 plus the minimum of 900,000 is 901,000. A length of 900,001 isn't rounded up to two
  // quanta: the quantum is a floor, not a grid.
  EXPECT_EQ(collect_slot_spans(row), spans({{1'000, 901'000}, {1'000, 901'001}, {0, kHourMs}}));
  EXPECT_TRUE(collect_slot_spans({}).empty());
}

TEST(RowSpans, OnlyOtherTasksCountWhateverTheirStatus) {
  Slot first = timed_slot("task", 0, kHourMs);
  Slot piece = timed_slot("task~1", kHourMs, kHourMs);
  // part_of ties the piece to its task, so asking for "task" leaves out this slot as well as the
  // first.
  piece.part_of = "task";
  Slot other_done = with_status(timed_slot("other", 2 * kHourMs, kHourMs), SlotStatus::Done);
  Slot other_piece = timed_slot("other~1", 4 * kHourMs, 0);
  other_piece.part_of = "other";
  other_piece.locked = true;
  EXPECT_TRUE(collect_row_spans({first, piece}, "task").empty());
  EXPECT_EQ(collect_row_spans({first, other_done, piece, other_piece}, "task"),
            spans({{2 * kHourMs, 3 * kHourMs}, {4 * kHourMs, 4 * kHourMs + kQuantumMs}}));
  EXPECT_EQ(collect_row_spans({first, other_done}, "other"), spans({{0, kHourMs}}));
}

TEST(BlockedSpans, LockedBlockedOrReservedOnly) {
  // The collector accepts both map types. An unordered_map has no fixed order, so the filled input
  // below is a std::map, whose sorted keys fix the order of the spans.
  std::unordered_map<std::string, Slot> placed;
  EXPECT_TRUE(collect_blocked_spans(placed).empty());

  // Done alone doesn't block here, as b-done shows; the lock is what makes this slot count.
  Slot locked_done = with_status(timed_slot("locked-done", 0, kHourMs), SlotStatus::Done);
  locked_done.locked = true;
  std::map<std::string, Slot> ordered = {
      {"a-locked-done", locked_done},
      {"b-done", with_status(timed_slot("done", 0, kHourMs), SlotStatus::Done)},
      {"c-blocked", with_status(timed_slot("blocked", kHourMs, kHourMs), SlotStatus::Blocked)},
      {"d-missed", with_status(timed_slot("missed", 0, kHourMs), SlotStatus::Missed)},
      {"e-reserved", with_status(timed_slot("reserved", 3 * kHourMs, 0), SlotStatus::Reserved)},
      {"f-started", with_status(timed_slot("started", 0, kHourMs), SlotStatus::Started)},
  };
  EXPECT_EQ(collect_blocked_spans(ordered),
            spans({{0, kHourMs}, {kHourMs, 2 * kHourMs}, {3 * kHourMs, 3 * kHourMs + kQuantumMs}}));
}

TEST(NonEmptySpans, WindowIsCutOutOfEverySpan) {
  const Span window = span(10, 20);
  // {0, 30} leaves a part on each side of the window, {15, 25} leaves {20, 25}, {12, 18} leaves
  // nothing, and {20, 30} only touches it and stays whole.
  EXPECT_EQ(collect_nonempty_spans(spans({{0, 30}, {12, 18}, {15, 25}, {20, 30}, {5, 5}}), window),
            spans({{0, 10}, {20, 30}, {20, 25}, {20, 30}}));
  // {9, 3} ends before it starts and gives nothing.
  EXPECT_EQ(collect_nonempty_spans(spans({{0, 10}, {5, 15}, {30, 40}, {9, 3}}), window), spans({{0, 10}, {5, 10}, {30, 40}}));
  EXPECT_TRUE(collect_nonempty_spans({}, window).empty());
}

TEST(NonEmptySpans, SpanMinusWindowGivesRawParts) {
  struct Case {
    Span span;
    Spans parts;
  };
  const Case cases[] = {
      {span(0, 30), spans({{0, 10}, {20, 30}})},   // covers the window
      {span(12, 18), spans({{12, 12}, {18, 18}})},  // inside: both parts empty
      {span(15, 25), spans({{15, 15}, {20, 25}})},  // over the end edge
      {span(20, 30), spans({{20, 30}})},            // only touches
      {span(0, 10), spans({{0, 10}})},
  };
  for (const auto& c : cases) {
    // Parts come back raw, with the empty ones that collect_nonempty_spans leaves out. Copying
    // them into Spans lets results of one and of two parts be compared the same way.
    const SpanRemainder rest = span_minus_window(c.span, span(10, 20));
    EXPECT_EQ(Spans(rest.begin(), rest.end()), c.parts) << c.span.start.ms() << "," << c.span.end.ms();
  }
}

TEST(OfflineSpansInWindow, ClippedNonEmptyOfflineOnly) {
  const Span window = span(100, 200);
  const std::vector<Slot> row = {
      offline("inside", 150, 0),
      offline("at-end", 200, kHourMs),
      offline("covers", 50, 50),
      offline("before", -900'000, 900'000),
      timed_slot("ordinary", 120, 10),
  };
  // "inside" has length 0 but lasts one quantum, so it is clipped at 200. "covers" would end at
  // 100 by its length of 50 and miss the window; the quantum carries it to 900,050. "at-end"
  // begins where the window ends and "before" ends at 0, so neither leaves anything.
  EXPECT_EQ(collect_offline_spans_in_window(row, window), spans({{150, 200}, {100, 200}}));
}

TEST(LaterOffline, KeepsReferencesToTheSlotsThatPass) {
  const std::vector<Slot> row = {offline("a", 0, kHourMs), timed_slot("b", 0, kHourMs), offline("c", kHourMs, kHourMs)};
  // This copy has another address than row[0], so the test below has to tell slots apart by id.
  const Slot edited = row[0];
  std::int64_t seen_instant = 0;
  std::int64_t seen_shift = 0;
  auto test = [&](const Slot& e, ZonedMs instant, Duration shift, const Slot& s) {
    EXPECT_EQ(e.id, "a");
    seen_instant = instant.ms();
    seen_shift = shift.ms();
    return s.is_offline() && s.id != e.id;
  };
  const SlotRefs refs = collect_later_offline(row, edited, ZonedMs(42), Duration(-7), test);
  ASSERT_EQ(refs.size(), 1u);
  // The result points into row, so row must outlive it.
  EXPECT_EQ(refs[0], &row[2]);
  EXPECT_EQ(seen_instant, 42);
  EXPECT_EQ(seen_shift, -7);
}

TEST(Obstacles, OfflineAndStartedOrDoneWorkMayOverlap) {
  const std::vector<Slot> row = {
      with_status(timed_slot("started", 0, kHourMs), SlotStatus::Started),
      with_status(timed_slot("done", 0, kHourMs), SlotStatus::Done),
      with_status(offline("started-offline", 0, kHourMs), SlotStatus::Started),
      timed_slot("pending", 0, kHourMs),
      offline("offline", 0, kHourMs),
  };
  struct Case {
    const char* name;
    Slot edited;
    Ids expected;
  };
  // "started-offline" separates the rules: started or done work skips it because it is Offline,
  // while an Offline slot skips only ordinary started or done work and so still meets it.
  const Case cases[] = {
      {"an Offline slot skips started and done ordinary work",
       offline("offline", 0, kHourMs),
       {"started-offline", "pending", "offline"}},
      {"done work skips every Offline slot", with_status(timed_slot("done", 0, kHourMs), SlotStatus::Done),
       {"started", "done", "pending"}},
      {"started work skips every Offline slot", with_status(timed_slot("x", 0, kHourMs), SlotStatus::Started),
       {"started", "done", "pending"}},
      {"pending work meets everything", timed_slot("pending", 0, kHourMs),
       {"started", "done", "started-offline", "pending", "offline"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The edited slot's own entry isn't filtered out: pending, done and offline each appear in
    // their own list, so a caller has to expect it.
    const auto obstacles = collect_obstacles_for(row, c.edited);
    EXPECT_EQ(ids_of(obstacles), c.expected);
  }
  EXPECT_EQ(collect_obstacles_for(row, row[3]), row) << "copies are whole";
}

}  // namespace
}  // namespace tidemarrow
