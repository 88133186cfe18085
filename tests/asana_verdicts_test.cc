// Assignment histories from stories, the handed-back verdict, and which
// unfinished pieces of a task are completed.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "asana/assignment_history.hh"
#include "asana/give_back_support.hh"
#include "asana_test_support.hh"

namespace tidemarrow {
namespace {

using asana::AssignmentEvent;
using asana::DoneVerdict;

// Subtype and date are optional because the history code has to cope with stories that lack either
// one.
asana::WireStory story(std::optional<std::string> subtype, std::optional<std::string> created,
                       std::optional<WireCreator> assignee = std::nullopt) {
  asana::WireStory s;
  s.gid = "s";
  s.resource_subtype = std::move(subtype);
  s.created_at = std::move(created);
  s.assignee = std::move(assignee);
  return s;
}

// Digits past the milliseconds are cut, not rounded: 1.2345 s gives 1234. The offset is
// subtracted, so 01:00 at +01:00 is 0 and 00:00 at -00:30 is 1800000. The separator may be T, t or
// a space. A missing zone, an offset without a colon, hour 24, February 30th and a dot without
// digits are refused.
TEST(AsanaRfc3339Test, DateTimesReadAsUtcMilliseconds) {
  EXPECT_EQ(asana::parse_rfc3339_utc_ms("1970-01-01T00:00:01.2345Z"), 1234);
  EXPECT_EQ(asana::parse_rfc3339_utc_ms("1970-01-01t01:00:00+01:00"), 0);
  EXPECT_EQ(asana::parse_rfc3339_utc_ms("1970-01-01 00:00:00-00:30"), 1800000);
  EXPECT_EQ(asana::parse_rfc3339_utc_ms("2024-02-29T12:00:00Z"), 1709208000000);
  for (const char* bad : {"2026-03-04", "2026-03-04T10:00:00", "2026-02-30T00:00:00Z", "2026-03-04T24:00:00Z",
                          "2026-03-04T10:00:00.Z", "2026-03-04T10:00:00+0100", "2026-03-04T10:00:00Zx", ""}) {
    EXPECT_FALSE(asana::parse_rfc3339_utc_ms(bad).has_value()) << bad;
  }
}

// Four of the eight stories survive; the others have another or no subtype, or a missing or
// incomplete date. "unassigned", a missing assignee and an assignee without a gid all become an
// event with no person. The three events at 1000 are equal, so the expected list does not depend
// on how ties are ordered.
TEST(AsanaHistoryTest, OnlyDatedAssignmentStoriesCountInTimeOrder) {
  std::vector<asana::WireStory> stories = {
      story("assigned", "1970-01-01T00:00:02Z", WireCreator{"P", "Pat"}),
      story("unassigned", "1970-01-01T00:00:01Z"),
      story("assigned", "1970-01-01T00:00:01Z", std::nullopt),
      story("assigned", "1970-01-01T00:00:01Z", WireCreator{std::nullopt, "no gid"}),
      story("comment_added", "1970-01-01T00:00:00Z"),
      story("assigned", "1970-01-01"),
      story(std::nullopt, "1970-01-01T00:00:00Z"),
      story("assigned", std::nullopt, WireCreator{"X", std::nullopt}),
  };
  std::vector<AssignmentEvent> events = asana::collect_parsed_dates(stories);
  asana::sort_asana_items_by_time(events);
  EXPECT_EQ(events, (std::vector<AssignmentEvent>{{std::nullopt, 1000}, {std::nullopt, 1000}, {std::nullopt, 1000},
                                                  {"P", 2000}}));
}

// Each history is judged for person P: P must hold the task in the newest event, and someone else
// must have held it around the stamp. An event newer than two minutes before N gives TooRecent
// first, so 119999 ms is too fresh and 120000 ms is old enough.
TEST(AsanaVerdictTest, AHandBackNeedsTheTaskToHaveBeenAway) {
  // S is the stamp and N the current time, 9000000 ms later, so events placed near S are well past
  // the two-minute limit.
  const std::int64_t S = 1000000, N = 10000000, old = 200000;
  auto e = [](std::optional<std::string> gid, std::int64_t at) { return AssignmentEvent{std::move(gid), at}; };
  const struct {
    const char* name;
    std::vector<AssignmentEvent> history;
    std::int64_t stamp;
    DoneVerdict verdict;
  } cases[] = {
      {"empty", {}, S, DoneVerdict::NotHandedBack},
      {"newest just under two minutes", {e("X", S - old), e("P", N - 119999)}, S, DoneVerdict::TooRecent},
      {"newest at two minutes", {e("X", S - old), e("P", N - 120000)}, S, DoneVerdict::HandedBack},
      {"newest in the future", {e("X", S - old), e("P", N + 5)}, S, DoneVerdict::TooRecent},
      {"newest exactly at the stamp", {e("X", S)}, S, DoneVerdict::NotHandedBack},
      {"X before, P after", {e("X", S - old), e("P", S + old)}, S, DoneVerdict::HandedBack},
      {"P before, X and P after", {e("P", S - old), e("X", S + old), e("P", S + 2 * old)}, S, DoneVerdict::HandedBack},
      {"P before and after", {e("P", S - old), e("P", S + old)}, S, DoneVerdict::NotHandedBack},
      {"only P after", {e("P", S + old)}, S, DoneVerdict::NotHandedBack},
      {"X P X after", {e("X", S + 1), e("P", S + 2), e("X", S + 3)}, S, DoneVerdict::NotHandedBack},
      {"unassigned last", {e("X", S - old), e(std::nullopt, S + old)}, S, DoneVerdict::NotHandedBack},
      {"only the last three count",
       {e("P", S - old), e("X", S + 1), e("P", S + 2), e("P", S + 3), e("P", S + 4)},
       S,
       DoneVerdict::NotHandedBack},
      {"the lowest stamp", {e("X", 1), e("P", 2)}, std::numeric_limits<std::int64_t>::min(), DoneVerdict::HandedBack},
  };
  // In "only the last three count" the X at S + 1 is pushed out by three later P events, so the
  // task no longer looks as if it had been away. With the lowest stamp, N minus the stamp would
  // overflow int64, so that case needs plain comparisons.
  for (const auto& c : cases) EXPECT_EQ(asana::done_task_verdict(c.history, "P", c.stamp, N), c.verdict) << c.name;
}

// One piece belongs to P, one to X and one to nobody, so a run shows how each kind is treated. The
// clock is fixed, which makes event ages exact. The server and the waits are declared before the
// connection because it is built from them, and its sleeper keeps a pointer to the waits.
class AsanaPiecesTest : public ::testing::Test {
 protected:
  AsanaPiecesTest() : connection_(testing::fake_connection(server_, waits_)) {
    connection_.utc_now = [] { return kNow; };
  }
  // The task gid "7" has to match the path that history_to answers, /tasks/7/stories.
  asana::PiecesToComplete run(const asana::TaskStateResult& state) {
    return asana::pieces_to_complete_job("tok", pieces_, "7", state, connection_);
  }
  static asana::WireTaskState open_with(std::optional<std::string> assignee) {
    asana::WireTaskState s;
    s.modified_at = "m";
    if (assignee) s.assignee = WireCreator{assignee, std::nullopt};
    return s;
  }
  // Serves a history of one assignment to gid, ms_ago before the fixed clock. For 30000 the time
  // is 39970000 ms, or 39970 s, written as 1970-01-01T11:06:10.000Z. The date is fixed text, so
  // the result has to stay within that first day.
  void history_to(const std::string& gid, std::int64_t ms_ago) {
    const std::int64_t at = kNow - ms_ago;
    // Built from epoch seconds: the fake clock sits early in 1970.
    const std::int64_t s = at / 1000;
    char text[64];
    std::snprintf(text, sizeof text, "1970-01-01T%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60), static_cast<long long>(at % 1000));
    server_.reply_json("GET", "/tasks/7/stories", 200,
                       std::string(R"({"data":[{"gid":"s","resource_subtype":"assigned","created_at":")") + text +
                           R"(","assignee":{"gid":")" + gid + R"("}}]})");
  }

  static constexpr std::int64_t kNow = 40000000;
  testing::FakeAsanaServer server_;
  testing::RecordedWaits waits_;
  asana::AsanaConnection connection_;
  std::vector<asana::ActivePiece> pieces_ = {{"s1", "P"}, {"s2", "X"}, {"s3", ""}};
};

// Neither state needs the assignment history, so no request goes out. Without access there is no
// modification stamp to pass on, and it comes back empty.
TEST_F(AsanaPiecesTest, CompletedOrUnreachableTasksCompleteEveryPiece) {
  asana::WireTaskState done = open_with("P");
  done.completed = true;
  EXPECT_EQ(run(done).slot_ids, (std::vector<std::string>{"s1", "s2", "s3"}));
  EXPECT_EQ(run(done).modified, "m");
  const auto no_access = run(asana::TaskNoAccess{});
  EXPECT_EQ(no_access.slot_ids, (std::vector<std::string>{"s1", "s2", "s3"}));
  EXPECT_EQ(no_access.modified, "");
  EXPECT_EQ(server_.request_count(), 0u);
}

// Both pieces belong to P, who still has the task. That leaves no candidate, and the stories are
// not fetched.
TEST_F(AsanaPiecesTest, APieceOfTheCurrentAssigneeStays) {
  pieces_ = {{"s1", "P"}, {"s2", "P"}};
  EXPECT_TRUE(run(open_with("P")).slot_ids.empty());
  EXPECT_EQ(server_.request_count(), 0u);

  // Without an assignee every piece is a candidate; no stories: all go.
  EXPECT_EQ(run(open_with(std::nullopt)).slot_ids, (std::vector<std::string>{"s1", "s2"}));
}

TEST_F(AsanaPiecesTest, AFreshReassignmentWaitsToSettle) {
  history_to("X", 30000);
  // X holds the task, so s2 stays in every run here and s1 and s3 are the candidates. An event 30
  // s old holds both back, and one 180 s old lets both go.
  EXPECT_TRUE(run(open_with("X")).slot_ids.empty());
  history_to("X", 180000);
  EXPECT_EQ(run(open_with("X")).slot_ids, (std::vector<std::string>{"s1", "s3"}));
  // The person who got the task in the newest event keeps nothing waiting.
  history_to("P", 30000);
  // s3 belongs to nobody and is still held back by the 30 s old event.
  EXPECT_EQ(run(open_with("X")).slot_ids, (std::vector<std::string>{"s1"}));
  // Stories that cannot be read count as no history.
  server_.reply_json("GET", "/tasks/7/stories", 500, "");
  EXPECT_EQ(run(open_with("X")).slot_ids, (std::vector<std::string>{"s1", "s3"}));
  // Four runs make four requests, so the reply with status 500 is not asked for again.
  EXPECT_EQ(server_.request_count(), 4u);
}

// A null source gives an empty optional. Changing and then destroying the source shows that the
// copy owns its strings and shares nothing with it.
TEST(AsanaGiveBackTest, TheCopiedPieceOutlivesItsSource) {
  EXPECT_FALSE(asana::clone_optional_slot(nullptr).has_value());
  auto source = std::make_unique<Slot>();
  source->id = "s1";
  source->asana_gid = "77";
  source->title = "Ship";
  source->duration_ms = Duration(3600000);
  std::optional<Slot> copy = asana::clone_optional_slot(source.get());
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(*copy, *source);
  source->title = "changed";
  source.reset();
  EXPECT_EQ(copy->title, "Ship");
  EXPECT_EQ(copy->asana_gid, "77");
}

}  // namespace
}  // namespace tidemarrow
