// The acting person travels in each call's session: what it says about who
// acts, whom the snapshots show, and where a desktop sign-in is kept. Every
// snapshot a command answers is narrowed for the session of that call, also
// on a worker thread and while the desktop has someone else signed in.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatch/command.hh"
#include "app/dispatch/dispatcher.hh"
#include "app/dispatch/registry.hh"
#include "app/dispatch/session.hh"
#include "readmodel/snapshot_loading.hh"
#include "support/app_fixture.hh"

namespace tidemarrow {
namespace {

using dispatch::Session;
using dispatch::SessionOrigin;
using nlohmann::json;

TEST(SessionTest, SaysWhoActsAndWhomTheSnapshotsShow) {
  struct Case {
    const char* what;
    Session session;
    std::string_view person_id;
    bool anyone_acts;
    std::optional<std::string_view> viewer;
    bool local;
    bool held_to_rights;
  };
  const std::vector<Case> cases = {
      {"no sign-in behind the call", Session{}, "", false, std::nullopt, true, false},
      {"desktop, nobody signed in", Session::of(""), "", false, std::string_view(""), true, false},
      {"desktop, a person", Session::of("p1"), "p1", true, std::string_view("p1"), true, false},
      {"service, no token", Session::service_token(""), "", false, std::string_view(""), false, true},
      {"service, a token's person", Session::service_token("p2"), "p2", true, std::string_view("p2"), false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.session.person_id(), c.person_id) << c.what;
    EXPECT_EQ(c.session.anyone_acts(), c.anyone_acts) << c.what;
    EXPECT_EQ(c.session.viewer(), c.viewer) << c.what;
    EXPECT_EQ(c.session.is_local_account(), c.local) << c.what;
    EXPECT_EQ(c.session.held_to_rights(), c.held_to_rights) << c.what;
  }
}

TEST(SessionTest, OnlyTheDesktopsOwnSessionKeepsASignIn) {
  testing::TestApp app;
  const dispatch::Context earlier = app.core().local_context();
  ASSERT_TRUE(app.call("auth_login", R"({"login":"Ana","password":"tide-test-pass"})").ok());
  EXPECT_EQ(app.core().local_person(), "assignee-1");
  // A session taken earlier keeps the person it was made with.
  EXPECT_EQ(earlier.session.person_id(), "");
  EXPECT_EQ(app.core().local_context().session.person_id(), "assignee-1");

  // A service session's sign-in is kept by its own sign-ins, never by the
  // desktop's; one kept nowhere is kept nowhere.
  ASSERT_TRUE(app.call_as("", "auth_login", R"({"login":"Carla","password":"tide-test-pass"})").ok());
  EXPECT_EQ(app.core().local_person(), "assignee-1");
  dispatch::Context nowhere = app.core().local_context();
  nowhere.session = Session::of("assignee-1");
  ASSERT_TRUE(app.core().dispatcher().call_and_wait("auth_logout", dispatch::Arguments(), nowhere).ok());
  EXPECT_EQ(app.core().local_person(), "assignee-1");
}

std::string visible_ids(const json& snapshot) {
  std::string ids;
  for (const json& person : snapshot["assignees"]) ids += person["id"].get<std::string>() + " ";
  return ids;
}

std::string expected_ids(AppCore& core, std::string_view viewer) {
  auto held = core.db().lock();
  const Result<TimelineSnapshot> snap = db::load_snapshot_for_viewer(held.conn(), viewer);
  if (!snap.ok()) return "error: " + snap.error_text();
  std::string ids;
  for (const Assignee& person : snap->assignees) ids += person.id + " ";
  return ids;
}

TEST(SessionTest, EachServiceCallSeesItsOwnPersonsSnapshotWhateverTheDesktopSees) {
  testing::TestApp app;
  ASSERT_TRUE(app.call("auth_login", R"({"login":"Ana","password":"tide-test-pass"})").ok());
  const std::string desktop = visible_ids(app.ok("get_timeline"));
  EXPECT_EQ(desktop, expected_ids(app.core(), "assignee-1"));

  bool some_call_differs = false;
  for (const char* person : {"assignee-2", "assignee-3", ""}) {
    const dispatch::Reply reply = app.call_as(person, "get_timeline");
    ASSERT_TRUE(reply.ok()) << reply.error_text();
    const std::string seen = visible_ids(json::parse(reply.value().text));
    EXPECT_EQ(seen, expected_ids(app.core(), person)) << person;
    some_call_differs |= seen != desktop;
  }
  // Otherwise a filter by the desktop's person would pass unnoticed.
  EXPECT_TRUE(some_call_differs);
  EXPECT_EQ(app.core().local_person(), "assignee-1");
}

// An asynchronous command runs on a worker thread, long after the call came
// in: it still acts for the session of its own call.
TEST(SessionTest, AnAsynchronousCommandGetsItsCallsSessionOnTheWorker) {
  dispatch::Registry registry;
  registry.add(dispatch::command("whoami_async", dispatch::Mode::Async, dispatch::Right::Anyone)
                   .body([](const dispatch::Context& ctx) -> Result<std::string> {
                     return std::string(ctx.session.person_id()) + (ctx.session.is_local_account() ? "|local" : "|service");
                   }));
  dispatch::ManagedStates states;
  dispatch::Dispatcher dispatcher(registry, states, 2);
  std::vector<std::future<dispatch::Reply>> answers;
  const std::vector<Session> sessions = {Session::service_token("p1"), Session::of("p2"), Session::service_token("")};
  for (const Session& session : sessions) {
    dispatch::Context ctx;
    ctx.session = session;
    answers.push_back(dispatcher.call("whoami_async", dispatch::Arguments(), std::move(ctx)));
  }
  EXPECT_EQ(answers[0].get().value().text, R"("p1|service")");
  EXPECT_EQ(answers[1].get().value().text, R"("p2|local")");
  EXPECT_EQ(answers[2].get().value().text, R"("|service")");
}

}  // namespace
}  // namespace tidemarrow
