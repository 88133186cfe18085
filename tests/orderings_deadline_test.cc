/*
 * Checks how task bundles are put in order and split by deadline, and how slots and bundles are
 * turned into spans of time. The rank tests build on each other: first the rank alone, then the
 * order inside a rank, then all four ranks together. Bundles come from one builder that fixes the
 * length at an hour, so start, deadline and piece status are what vary. Results are mostly
 * compared as lists of task ids.
 */
#include "timeline/math/orderings/orderings_deadline.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orderings_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_orderings;
using Ids = std::vector<std::string>;

// Starts and deadlines as counts of zoned milliseconds.
TaskBundle bundle(std::string task_id, std::optional<std::int64_t> start, std::int64_t deadline = kNoDeadline.ms(),
                  SlotStatus piece_status = SlotStatus::Pending) {
  // Without a start the bundle's own start stays absent while its piece still begins at 0, so the
  // ordering has to look at the bundle and not at the piece. The deadline defaults to the
  // no-deadline value.
  TaskBundle b;
  b.task_id = task_id;
  if (start) b.start_ms = ZonedMs(*start);
  b.deadline_ms = ZonedMs(deadline);
  b.pieces = {timed_slot(task_id, start.value_or(0), kHourMs, piece_status)};
  b.length_ms = kOneHour;
  return b;
}

Ids task_ids(const std::vector<TaskBundle>& bundles) {
  Ids ids;
  for (const TaskBundle& b : bundles) ids.push_back(b.task_id);
  return ids;
}

TEST(DeadlineOrderings, EmptyAndSingleListsStayAsTheyAre) {
  std::vector<TaskBundle> none;
  sort_by_optional_time_then_text(none);
  sort_by_membership_rank(none, {"a"}, {"b"});
  EXPECT_TRUE(none.empty());
  std::vector<TaskBundle> one = {bundle("z", 5)};
  sort_by_membership_rank(one, {}, {});
  EXPECT_EQ(task_ids(one), Ids{"z"});
  const BundlePartition split = partition_by_later_deadline({}, ZonedMs(0));
  EXPECT_TRUE(split.later.empty() && split.rest.empty());
  EXPECT_TRUE(collect_busy_spans({}, {}, {}).empty());
  EXPECT_TRUE(collect_offline_spans({}).empty());
}

// An absent start is a case of its own and not a 0: "none" comes before "neg" at -1 and "epoch" at
// 0. Among the four starts at 7 the bytes decide, so "B" precedes "a", and a prefix precedes the
// longer text.
TEST(DeadlineOrderings, OptionalTimeThenTextPutsAbsentStartFirstThenBytes) {
  std::vector<TaskBundle> bundles = {bundle("abc", 7),  bundle("late", 9), bundle("ab", 7),
                                     bundle("a", 7),    bundle("B", 7),    bundle("epoch", 0),
                                     bundle("neg", -1), bundle("none", std::nullopt)};
  sort_by_optional_time_then_text(bundles);
  EXPECT_EQ(task_ids(bundles), (Ids{"none", "neg", "epoch", "B", "a", "ab", "abc", "late"}));
  EXPECT_TRUE(by_optional_time_then_text(bundle("x", std::nullopt), bundle("a", -1000 * kDayMs)));
  // Equal bundles must not come before each other; std::sort requires this of a comparison.
  EXPECT_FALSE(by_optional_time_then_text(bundle("a", 1), bundle("a", 1)));
}

// The first test that holds gives the rank: in the first set 0, in the second 1, a started piece
// 2, otherwise 3. A bundle in both sets is therefore 0, and an overdue one with a started piece is
// 1. Ids must match whole, so "T", "t " and "t~1" do not stand for "t".
TEST(DeadlineOrderings, MembershipRankTestsTheSetsInOrder) {
  struct Case {
    const char* name;
    IdSet under_way;
    IdSet overdue;
    SlotStatus piece;
    int rank;
  };
  const std::vector<Case> cases = {
      {"in both sets", {"t"}, {"t"}, SlotStatus::Pending, 0},
      {"under way", {"t"}, {}, SlotStatus::Started, 0},
      {"overdue with a started piece", {}, {"t"}, SlotStatus::Started, 1},
      {"started piece only", {"x"}, {"y"}, SlotStatus::Started, 2},
      {"nothing", {}, {}, SlotStatus::Return, 3},
      {"similar ids do not match", {"T", "t "}, {"t~1"}, SlotStatus::Pending, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(membership_rank(c.under_way, c.overdue, bundle("t", 0, kNoDeadline.ms(), c.piece)), c.rank) << c.name;
  }
}

TEST(DeadlineOrderings, MembershipRankOrdersByDeadlineOnlyInRanksOneAndThree) {
  // Ranks 0 and 2 keep start order whatever the deadlines.
  std::vector<TaskBundle> under_way = {bundle("late-start", 5, 1), bundle("early-start", 1, 5)};
  sort_by_membership_rank(under_way, {"late-start", "early-start"}, {});
  EXPECT_EQ(task_ids(under_way), (Ids{"early-start", "late-start"}));

  // The same starts and deadlines as above, now in rank 3: deadline 1 beats deadline 5, so the
  // later start comes first.
  std::vector<TaskBundle> plain = {bundle("early-start", 1, 5), bundle("late-start", 5, 1)};
  sort_by_membership_rank(plain, {}, {});
  EXPECT_EQ(task_ids(plain), (Ids{"late-start", "early-start"}));

  // Without deadlines: start, then task id.
  std::vector<TaskBundle> undated = {bundle("b", 3), bundle("c", 2), bundle("a", 3)};
  sort_by_membership_rank(undated, {}, {});
  EXPECT_EQ(task_ids(undated), (Ids{"c", "a", "b"}));
}

// Overdue bundles go by deadline, 10 before 20, although the starts are 6 and 4. In the last rank
// the bundle with deadline 50 precedes the undated one, because the no-deadline value sorts behind
// real deadlines.
TEST(DeadlineOrderings, MembershipRankPutsUnderWayThenOverdueThenStartedThenTheRest) {
  std::vector<TaskBundle> bundles = {
      bundle("rest-undated", 1),
      bundle("rest-dated", 9, 50),
      bundle("started-piece", 8, kNoDeadline.ms(), SlotStatus::Started),
      bundle("overdue-b", 4, 20),
      bundle("overdue-a", 6, 10),
      bundle("under-way", 7, 1),
  };
  sort_by_membership_rank(bundles, {"under-way"}, {"overdue-a", "overdue-b"});
  EXPECT_EQ(task_ids(bundles),
            (Ids{"under-way", "overdue-a", "overdue-b", "started-piece", "rest-dated", "rest-undated"}));
  // The rank outweighs everything else: "y" is overdue and goes first in spite of its later start
  // and deadline.
  EXPECT_TRUE(by_membership_rank({}, {"y"}, bundle("y", 9, 99), bundle("x", 0, 1)));
}

// Every match moves up, so {"x", "a", "b", "a"} becomes {"a", "a", "x", "b"}, and the others keep
// their order. Plain sorting would turn "t~5", "t~1" around. Without a match the list stays as it
// is.
TEST(DeadlineOrderings, GivenIdMovesToTheFrontAndNothingElseMoves) {
  struct Case {
    Ids input;
    std::string given;
    Ids expected;
  };
  const std::vector<Case> cases = {
      {{"x", "a", "b", "a"}, "a", {"a", "a", "x", "b"}},
      {{"x", "b", "c"}, "a", {"x", "b", "c"}},
      {{"A", "a ", "b"}, "a", {"A", "a ", "b"}},
      {{"t~5", "t~1", "t"}, "t", {"t", "t~5", "t~1"}},
      {{}, "a", {}},
  };
  for (const Case& c : cases) {
    Ids ids = c.input;
    sort_given_id_first(ids, c.given);
    EXPECT_EQ(ids, c.expected);
    ids = c.input;
    sort_given_id_first(ids, c.given);
    EXPECT_EQ(ids, c.expected);
  }
}

// Only a strictly later deadline counts: against 100, 101 is later while 100 and 99 are rest. The
// undated bundle is later too, since its deadline value is greater than any used here. Both lists
// keep input order.
TEST(DeadlineOrderings, LaterDeadlinesGoFirstAndEqualOnesStay) {
  const std::vector<TaskBundle> bundles = {bundle("undated", 1), bundle("equal", 2, 100), bundle("later", 3, 101),
                                           bundle("earlier", 4, 99), bundle("later-too", 5, 500)};
  const BundlePartition split = partition_by_later_deadline(bundles, ZonedMs(100));
  EXPECT_EQ(task_ids(split.later), (Ids{"undated", "later", "later-too"}));
  EXPECT_EQ(task_ids(split.rest), (Ids{"equal", "earlier"}));

  // The no-deadline value is not later than itself, so even the undated bundle lands in rest.
  const BundlePartition undated = partition_by_later_deadline(bundles, kNoDeadline);
  EXPECT_TRUE(undated.later.empty());
  EXPECT_EQ(undated.rest.size(), bundles.size());
}

// The spans follow the order of the arguments and are not sorted by time: "k2", which starts at 0,
// stays behind "k1" on Monday. It has no end set, so its span comes from start and length. Only
// the zero length is raised to a quantum; 900'001 is kept.
TEST(DeadlineOrderings, BusySpansComeKeptThenRestThenLaterWithTheQuantumMinimum) {
  const std::vector<Slot> kept = {timed_slot("k1", kMonday, 0), make_slot("k2", "not a time")};
  TaskBundle rest = bundle("r", kMonday + kHourMs);
  rest.pieces.push_back(timed_slot("r~1", kMonday + 3 * kHourMs, 900'001));
  TaskBundle later = bundle("l", kMonday + 5 * kHourMs);
  // This local name hides the builder of the same name, so the builder is called below with its
  // namespace.
  const std::vector<Span> spans = collect_busy_spans(kept, {rest}, {later});
  EXPECT_EQ(spans, testing_orderings::spans({{kMonday, kMonday + kQuantumMs},
                                              {0, kHourMs},
                                              {kMonday + kHourMs, kMonday + 2 * kHourMs},
                                              {kMonday + 3 * kHourMs, kMonday + 3 * kHourMs + 900'001},
                                              {kMonday + 5 * kHourMs, kMonday + 6 * kHourMs}}));
}

// A day part alone makes a slot offline; being done or locked does not take it out, and the
// blocked status does not bring one in. The zero length again counts as one quantum.
TEST(DeadlineOrderings, OfflineSpansTakeEveryOfflineSlotAndNothingElse) {
  Slot done_offline = timed_slot("off-done", kMonday, 0, SlotStatus::Done);
  done_offline.delta = "morning";
  Slot locked_offline = timed_slot("off-locked", kMonday + kHourMs, kHourMs);
  locked_offline.delta = "lunch";
  locked_offline.locked = true;
  const Slot blocked_work = timed_slot("blocked", kMonday + 2 * kHourMs, kHourMs, SlotStatus::Blocked);
  EXPECT_EQ(collect_offline_spans({done_offline, blocked_work, locked_offline}),
            spans({{kMonday, kMonday + kQuantumMs}, {kMonday + kHourMs, kMonday + 2 * kHourMs}}));
}

}  // namespace
}  // namespace tidemarrow
