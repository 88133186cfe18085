// A compressed whole answer is the fresh answer, whatever was kept for it:
// a random run of the page's calls through the dispatcher, each answer sent
// as the command service sends it (gzip or zstd, joined from the pieces
// kept for the rows it repeats), decodes after every step to exactly what a
// fresh load of the stored timeline writes, framed as the reply frames it.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatch/arguments.hh"
#include "readmodel/snapshot_loading.hh"
#include "server/answers/large_answers.hh"
#include "server/reply_mapping.hh"
#include "server_decoding.hh"
#include "store/db_clocks.hh"
#include "store/save_slots.hh"
#include "support/app_fixture.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::server::testing {
namespace {

using nlohmann::json;
using tidemarrow::testing::FixedNow;
using tidemarrow::testing::TestApp;

// 2030-01-07 (a Monday) 08:00 in the app zone.
constexpr std::int64_t kStartMs = 1'894'003'200'000LL + 8 * kHourMs;
// Enough work per person that each row's text is kept in pieces and the
// whole answer is compressed.
constexpr int kSlotsPerPerson = 50;

class CompressedAnswersTest : public ::testing::Test {
 protected:
  CompressedAnswersTest() : app_(FixedNow(kStartMs)) {}

  dispatch::Context context() {
    dispatch::Context ctx = app_.core().local_context();
    ctx.session.person.reset();
    // As the command service takes them: a large answer shared, not copied.
    ctx.takes_shared_answers = true;
    return ctx;
  }

  dispatch::Reply call(std::string_view name, const json& args) {
    return app_.core().dispatcher().call_and_wait(name, dispatch::Arguments::from_text(args.dump()), context());
  }

  // The whole snapshot loaded afresh, after a full re-lay when `relayout`
  // (what get_timeline answers).
  std::string fresh_answer(bool relayout) {
    const dispatch::Clock clock = context().clock;
    const db::Clocks clocks{db::system_utc_clock(), clock};
    auto held = app_.core().db().lock();
    const OpenHoles holes_before = held->open_holes();
    if (relayout) {
      EXPECT_TRUE(db::relayout_and_save_keeping_read(held.conn(), clocks.utc).ok());
    }
    auto snap = db::load_snapshot(held.conn(), clocks);
    held->open_holes() = holes_before;
    EXPECT_TRUE(snap.ok()) << snap.error_text();
    return snap.ok() ? serialize_timeline_snapshot(*snap) : std::string();
  }

  // The body as the service sends it for `accept`, decoded.
  std::optional<std::string> sent(dispatch::Reply reply, std::string_view accept, bool* joined) {
    HttpReply http = reply_for(std::move(reply));
    *joined = http.stretches != nullptr && !http.stretches->empty();
    const OutgoingBody body = answers_.body_for(std::move(http), accept);
    std::string bytes = body.whole;
    for (const std::string_view piece : body.pieces) bytes += piece;
    if (!body.content_encoding) return bytes;
    if (*body.content_encoding == "gzip") return gunzip(bytes);
    if (*body.content_encoding == "zstd") return unzstd(bytes);
    return std::nullopt;
  }

  TestApp app_;
  LargeAnswers answers_;
};

TEST_F(CompressedAnswersTest, EveryWholeAnswerOfARandomRunIsSentAsTheFreshAnswerPlainOrCompressed) {
  std::vector<std::string> people;
  const json first = json::parse(call("get_timeline", json::object())->view());
  for (const json& a : first["assignees"]) people.push_back(a["id"]);
  ASSERT_GE(people.size(), 2u);
  for (const std::string& person : people) {
    for (int k = 0; k < kSlotsPerPerson; ++k) {
      ASSERT_TRUE(call("create_slot", json{{"assigneeId", person}, {"partial", {{"title", "Work " + std::to_string(k)}}}})
                      .ok());
    }
  }

  std::mt19937 rng(20260);
  const auto roll = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::vector<json> slots;
  const auto learn = [&](const std::string& text) {
    slots.clear();
    const json answer = json::parse(text);
    for (const json& s : answer["slots"]) {
      if (s["delta"].get<std::string>().empty()) slots.push_back(s);
    }
  };
  learn(std::string(call("get_timeline", json::object())->view()));

  int joined_answers = 0;
  for (int step = 0; step < 90; ++step) {
    const json& slot = slots[static_cast<std::size_t>(roll(static_cast<int>(slots.size())))];
    const std::string id = slot["id"];
    const std::string& person = people[static_cast<std::size_t>(roll(static_cast<int>(people.size())))];
    std::string name;
    json args;
    switch (roll(7)) {
      case 0: name = "get_timeline"; args = json::object(); break;
      case 1:
        name = "create_slot";
        args = {{"assigneeId", person}, {"partial", {{"title", "New " + std::to_string(step)}}}};
        break;
      case 2:
        name = "move_slot";
        args = {{"slotId", id},
                {"toAssigneeId", person},
                {"startAt", format_iso_ms(day_start_of(kStartMs) + (1 + roll(5)) * kDayMs + (11 + roll(3)) * kHourMs)}};
        break;
      case 3: name = "update_slot"; args = {{"slotId", id}, {"patch", {{"title", "Renamed " + std::to_string(step)}}}}; break;
      case 4:
        name = "update_slot";
        args = {{"slotId", id}, {"patch", {{"durationMs", (1 + roll(6)) * 30 * 60'000}}}};
        break;
      case 5: name = "delete_slot"; args = {{"slotId", id}}; break;
      default: name = "add_comment"; args = {{"slotId", id}, {"body", "Note " + std::to_string(step)}}; break;
    }
    dispatch::Reply reply = call(name, args);
    if (!reply.ok()) continue;
    const std::string text(reply->view());
    if (text.rfind(R"({"anchorStart")", 0) != 0) continue;
    // Plain too: the body is then the spans of the answer as they lie.
    const std::string accept = step % 3 == 0 ? "gzip" : step % 3 == 1 ? "zstd" : "identity";
    bool joined = false;
    const std::optional<std::string> body = sent(std::move(reply), accept, &joined);
    joined_answers += joined ? 1 : 0;
    const std::string fresh = fresh_answer(name == "get_timeline");
    ASSERT_EQ(body, "{\"ok\":" + fresh + "}") << "step " << step << ": " << name << " " << args.dump() << " as "
                                               << accept;
    learn(text);
  }
  // The answers were joined from kept pieces, not compressed whole.
  EXPECT_GT(joined_answers, 0);
}

}  // namespace
}  // namespace tidemarrow::server::testing
