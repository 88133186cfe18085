// The command route in front of the real command core, as the service
// sends the timeline: reads of one state for one viewer are answered from
// the one text the core keeps, never copied, and never handed to another
// viewer or past a write.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "readmodel/db_state.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/db_clocks.hh"
#include "server/command_route.hh"
#include "server/serve/core_backend.hh"
#include "support/app_fixture.hh"
#include "support/two_departments.hh"

namespace tidemarrow::server::testing {
namespace {

using nlohmann::json;

class SharedTimelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ana sees everyone (a general admin); Bruno sees only himself.
    {
      db::DbState::Lock held = app_.core().db().lock();
      ASSERT_TRUE(held.conn().execute_batch(tidemarrow::testing::kTwoDepartmentsSql).ok());
      ASSERT_TRUE(held.conn().execute_batch("UPDATE assignees SET general_admin = 1 WHERE id = 'assignee-1';").ok());
    }
    backend_ = backend_over(app_.core());
    Result<std::unique_ptr<SessionStore>> sessions = SessionStore::open(app_.dir() / "sessions.json");
    ASSERT_TRUE(sessions.ok()) << sessions.error_text();
    sessions_ = std::move(sessions).value();
    route_ = std::make_unique<CommandRoute>(backend_, *sessions_);
  }

  std::string session_of(const std::string& login) {
    Result<std::string> token = sessions_->start(login);
    EXPECT_TRUE(token.ok()) << token.error_text();
    return token.ok() ? "Bearer " + token.value() : std::string();
  }

  HttpReply call(const std::string& authorization, std::string_view command, const json& args = json::object()) {
    const std::string body = args.dump();
    return route_->handle(CommandRequest{command, body, authorization, "127.0.0.1", std::nullopt});
  }

  // Two reads sent at once, each reply held until both are in.
  std::vector<HttpReply> two_reads_at_once(const std::string& authorization) {
    std::vector<HttpReply> replies(2);
    std::vector<std::thread> reads;
    for (HttpReply& reply : replies) {
      reads.emplace_back([&] { reply = call(authorization, "get_timeline"); });
    }
    for (std::thread& read : reads) read.join();
    return replies;
  }

  static std::set<std::string> people_of(const HttpReply& reply) {
    std::set<std::string> ids;
    const json body = json::parse(reply.body());
    for (const json& person : body["ok"]["assignees"]) ids.insert(person["id"]);
    return ids;
  }

  tidemarrow::testing::TestApp app_;
  ServiceBackend backend_;
  std::unique_ptr<SessionStore> sessions_;
  std::unique_ptr<CommandRoute> route_;
};

TEST_F(SharedTimelineTest, ReadsOfOneStateShareOneTextAndAWriteAfterThemGetsAFreshOne) {
  struct Case {
    const char* login;
    const char* own_row;
  };
  for (const Case c : {Case{"ana", "assignee-1"}, Case{"bruno", "assignee-3"}}) {
    SCOPED_TRACE(c.login);
    const std::string session = session_of(c.login);
    const std::vector<HttpReply> reads = two_reads_at_once(session);
    ASSERT_EQ(reads[0].status, 200) << reads[0].body();
    ASSERT_EQ(reads[1].status, 200) << reads[1].body();
    EXPECT_EQ(reads[0].text.get(), reads[1].text.get());
    const std::string before = reads[0].text->joined();

    const HttpReply created =
        call(session, "create_slot", {{"assigneeId", c.own_row}, {"partial", {{"title", "After the reads"}}}});
    ASSERT_EQ(json::parse(created.body()).count("ok"), 1U) << created.body();

    const HttpReply after = call(session, "get_timeline");
    EXPECT_NE(after.text.get(), reads[0].text.get());
    EXPECT_NE(after.text->joined().find("After the reads"), std::string::npos);
    // The replies already given still hold the state they were read at.
    EXPECT_EQ(reads[0].text->joined(), before);
    EXPECT_EQ(before.find("After the reads"), std::string::npos);
  }
}

TEST_F(SharedTimelineTest, ViewersWhoSeeDifferentPeopleNeverGetEachOthersText) {
  const std::string ana = session_of("ana");
  const std::string bruno = session_of("bruno");
  // Interleaved, each reply held: a text kept for one viewer is live while
  // the other asks.
  std::vector<HttpReply> held;
  for (int round = 0; round < 2; ++round) {
    held.push_back(call(ana, "get_timeline"));
    held.push_back(call(bruno, "get_timeline"));
  }
  EXPECT_EQ(held[0].text.get(), held[2].text.get());
  EXPECT_EQ(held[1].text.get(), held[3].text.get());
  EXPECT_NE(held[0].text.get(), held[1].text.get());
  EXPECT_EQ(people_of(held[0]), (std::set<std::string>{"assignee-1", "assignee-2", "assignee-3"}));
  EXPECT_EQ(people_of(held[1]), (std::set<std::string>{"assignee-3"}));
}

TEST_F(SharedTimelineTest, AWholeAnswerAfterAWriteSendsTheRowsItDidNotChangeFromWhereTheyLie) {
  const std::string ana = session_of("ana");
  for (const char* row : {"assignee-1", "assignee-2", "assignee-3"}) {
    const HttpReply created = call(ana, "create_slot", {{"assigneeId", row}, {"partial", {{"title", "Work"}}}});
    ASSERT_EQ(json::parse(created.body()).count("ok"), 1U) << created.body();
  }
  const HttpReply before = call(ana, "get_timeline");
  ASSERT_EQ(before.status, 200) << before.body();
  std::set<std::pair<const char*, std::size_t>> spans_before;
  for (const std::string_view span : before.text->spans()) spans_before.emplace(span.data(), span.size());

  // A client that names no snapshot gets the whole answer after a write.
  const HttpReply renamed =
      call(ana, "create_slot", {{"assigneeId", "assignee-3"}, {"partial", {{"title", "Only in Bruno's row"}}}});
  ASSERT_EQ(renamed.status, 200) << renamed.body();
  int sent_where_they_lay = 0;
  int new_rows = 0;
  for (const std::string_view span : renamed.text->spans()) {
    // The rows' texts, not the few bytes around them.
    if (span.find("\"rowId\"") == std::string_view::npos) continue;
    const bool kept = spans_before.contains({span.data(), span.size()});
    sent_where_they_lay += kept ? 1 : 0;
    new_rows += kept ? 0 : 1;
    EXPECT_EQ(kept, span.find("Only in Bruno's row") == std::string_view::npos) << span;
  }
  EXPECT_EQ(sent_where_they_lay, 2);
  EXPECT_EQ(new_rows, 1);

  // The body is byte for byte the snapshot loaded afresh, framed.
  db::DbState::Lock held = app_.core().db().lock();
  Result<TimelineSnapshot> fresh = db::load_snapshot(held.conn(), db::Clocks{db::system_utc_clock(), backend_.clock});
  ASSERT_TRUE(fresh.ok()) << fresh.error_text();
  EXPECT_EQ(renamed.body(), "{\"ok\":" + serialize_timeline_snapshot(*fresh) + "}");
  EXPECT_EQ(renamed.body_size(), renamed.body().size());
}

TEST_F(SharedTimelineTest, AWarmedUpServiceAnswersItsFirstReadWithTheTextItKept) {
  ASSERT_TRUE(backend_.warm_up);
  backend_.warm_up();
  // Nothing is left to lay out or write: the state answers under the shared lock.
  std::optional<PrewrittenJson> settled =
      app_.core().db().settled_timeline(db::kWholeSnapshot, db::Clocks{db::system_utc_clock(), backend_.clock});
  ASSERT_TRUE(settled.has_value());
  const std::shared_ptr<const SpannedText> kept = settled->spanned();

  const HttpReply first = call(session_of("ana"), "get_timeline");
  ASSERT_EQ(first.status, 200) << first.body();
  EXPECT_EQ(first.text.get(), kept.get());
  EXPECT_EQ(people_of(first), (std::set<std::string>{"assignee-1", "assignee-2", "assignee-3"}));
  // A viewer who sees less gets a text of their own.
  const HttpReply narrow = call(session_of("bruno"), "get_timeline");
  EXPECT_NE(narrow.text.get(), kept.get());
  EXPECT_EQ(people_of(narrow), (std::set<std::string>{"assignee-3"}));
}

}  // namespace
}  // namespace tidemarrow::server::testing
