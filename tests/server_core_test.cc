// The command service over real HTTP in front of the real command core:
// two people signed in at once, each seeing their own people, sessions that
// end, and the role rules applied before a write.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/rights/command_rights.hh"
#include "app/dispatch/claims.hh"
#include "server/serve/core_backend.hh"
#include "server/http_service.hh"
#include "server_fakes.hh"
#include "support/app_fixture.hh"
#include "support/two_departments.hh"

namespace tidemarrow::server::testing {
namespace {

using nlohmann::json;

// Each test gets its own core, store and HTTP service. Tests act through the service with
// `call()`, and arrange or check the stored rows directly through the core's database lock. Since
// both ways reach the same core, a direct SQL change is what the next call works on, and a refusal
// can be checked against what is really stored.
class ServerCoreTest : public ::testing::Test {
 protected:
  // The departments are laid down before the service starts, so the first sign-in already finds
  // them. A failed ASSERT in SetUp also keeps the test body from running, so no test meets a null
  // `service_`.
  void SetUp() override {
    // Ana (assignee-1) leads a team in department d1 with Carla
    // (assignee-2) reporting to her; Bruno (assignee-3) is alone in d2.
    {
      // The lock lives in a scope of its own, so it is released before the service starts
      // answering from the same core.
      db::DbState::Lock held = app_.core().db().lock();
      ASSERT_TRUE(held.conn()
                      .execute_batch(tidemarrow::testing::kTwoDepartmentsSql)
                      .ok());
    }
    ServeOptions options;
    // With port 0 the system picks a free port, and `service_->port()` tells the clients which
    // one. Tests run side by side therefore do not compete for a fixed port.
    options.port = 0;
    // The service's own folder lies below the core's folder. The accounts that the sign-in test
    // reads are one level up, in `app_.dir()`.
    options.data_dir = (app_.dir() / "service").string();
    options.threads = 4;
    Result<std::unique_ptr<HttpService>> started = HttpService::start(options, backend_over(app_.core()));
    ASSERT_TRUE(started.ok()) << started.error_text();
    service_ = std::move(started).value();
  }

  // `from`: the loopback address the client sends from.
  Answer call(const std::string& name, const json& body = json::object(), const std::string& token = "",
              const std::string& from = "127.0.0.1") {
    // A new client for each call: no connection or header carries over, so the token handed in is
    // all that ties two calls to one session.
    httplib::Client c("127.0.0.1", service_->port());
    c.set_read_timeout(30, 0);
    c.set_interface(from);
    return invoke(c, name, body.dump(), token);
  }
  // Reads column 0 of a row under a lock that ends with the method, so it can alternate with
  // `call()`. An empty string stands both for no row and for a failed query, though the failed
  // query also fails the test. A caller comparing before and after should first make sure that the
  // text is not empty.
  std::string query_text(const std::string& sql) {
    db::DbState::Lock held = app_.core().db().lock();
    auto value = held.conn().query_optional(sql, [](const db::Statement& row) { return row.text(0); });
    EXPECT_TRUE(value.ok()) << sql;
    return value.ok() && value.value() ? *value.value() : std::string();
  }
  // Writes straight to the store, past the commands and their rights, to arrange roles a test
  // needs. The ASSERT leaves just this helper on failure; the calling test goes on with its next
  // line.
  void execute(const std::string& sql) {
    db::DbState::Lock held = app_.core().db().lock();
    ASSERT_TRUE(held.conn().execute_batch(sql).ok()) << sql;
  }
  // Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
  // function that returns one. After a failed sign-in the test therefore continues with whatever
  // token came back, perhaps an empty one.
  std::string sign_in(const std::string& login) {
    const Answer a = call("auth_login", {{"login", login}, {"password", tidemarrow::testing::kTestInitialPassword}});
    EXPECT_EQ(a.status, 200) << a.body.dump();
    EXPECT_FALSE(a.session_token.empty());
    return a.session_token;
  }
  // Gathers ids into a set, so neither the order of the people nor a repeated id affects the
  // comparison. The answer is const, and a const JSON lookup does not create absent keys, so `ok`
  // and `assignees` must be there: callers assert the status first.
  static std::set<std::string> people_of(const Answer& a) {
    std::set<std::string> ids;
    for (const json& person : a.body["ok"]["assignees"]) ids.insert(person["id"]);
    return ids;
  }

  // The order of these two matters: members are destroyed last to first, so the service stops
  // before the core it answers from goes away.
  tidemarrow::testing::TestApp app_;
  std::unique_ptr<HttpService> service_;
};

// Ana leads Carla, so she sees both of them; Bruno is alone in his department and sees himself.
// Both sessions stay open throughout.
TEST_F(ServerCoreTest, EachSessionSeesItsOwnPeopleInterleaved) {
  const std::string ana = sign_in("ana");
  const std::string bruno = sign_in("bruno");
  const std::set<std::string> ana_sees{"assignee-1", "assignee-2"};
  const std::set<std::string> bruno_sees{"assignee-3"};
  // The second round asks for Ana again straight after Bruno. A view kept from the previous caller
  // would show up there, while a single round would test that in one direction only.
  for (int round = 0; round < 2; ++round) {
    const Answer a = call("get_timeline", json::object(), ana);
    ASSERT_EQ(a.status, 200) << a.body.dump();
    EXPECT_EQ(people_of(a), ana_sees);
    const Answer b = call("get_timeline", json::object(), bruno);
    ASSERT_EQ(b.status, 200) << b.body.dump();
    EXPECT_EQ(people_of(b), bruno_sees);
  }
}

TEST_F(ServerCoreTest, WithoutAValidSessionTheCallIsRefused) {
  // Three ways to lack a session: no token, a token that was never issued, and one that has been
  // ended. These are refused with HTTP status 401, unlike the refusals by role below, which are
  // told by the `error` in the body.
  EXPECT_EQ(call("get_timeline").status, 401);
  EXPECT_EQ(call("get_timeline").body, error("Not signed in"));
  EXPECT_EQ(call("get_timeline", json::object(), "not-a-token").status, 401);

  const std::string ana = sign_in("ana");
  // The token has to work once before the logout; otherwise the 401 at the end could come from a
  // sign-in that never took effect.
  EXPECT_EQ(call("get_timeline", json::object(), ana).status, 200);
  EXPECT_EQ(call("auth_logout", json::object(), ana).body, ok(nullptr));
  EXPECT_EQ(call("get_timeline", json::object(), ana).status, 401);
}

TEST_F(ServerCoreTest, OnlyAnAdminOrALeadChangesTeamSettings) {
  const std::string carla = sign_in("carla");
  EXPECT_EQ(call("set_planning_edge", {{"minutes", 600}}, carla).body,
            error(std::string(rights::kTeamSettingsRefusal)));
  const std::string ana = sign_in("ana");
  // Carla reads the value between her refused write and Ana's accepted one. It is still 840, so
  // her 600 was not stored; read after Ana's call, the two could not be told apart.
  EXPECT_EQ(call("get_planning_edge", json::object(), carla).body, ok(840));
  EXPECT_EQ(call("set_planning_edge", {{"minutes", 600}}, ana).body, ok(600));
}

TEST_F(ServerCoreTest, ClaimsOfSomeoneElseAreRefusedAndClaimedRightsGrantNothing) {
  const std::string bruno = sign_in("bruno");
  // The target is Bruno himself, which he may otherwise change, so the false `byAssigneeId` is the
  // one reason left for the refusal.
  const json as_ana = {{"assigneeId", "assignee-3"}, {"zone", "Europe/Paris"}, {"byAssigneeId", "assignee-1"}};
  EXPECT_EQ(call("set_assignee_time_zone", as_ana, bruno).body, error(std::string(kActAsYourselfText)));
  // Claiming to be a general admin does not make one.
  const json as_admin = {{"assigneeId", "assignee-1"}, {"zone", "Europe/Paris"}, {"byAssigneeId", "assignee-3"},
                         {"generalAdmin", true}};
  // Here `byAssigneeId` is true and the target is Ana. The different refusal text shows that the
  // call got past the check on who is acting and stopped at the rights over the person, with the
  // claimed `generalAdmin` counting for nothing.
  EXPECT_EQ(call("set_assignee_time_zone", as_admin, bruno).body, error(std::string(rights::kCantChangePerson)));
  // Bruno's own slot is his to change; Ana's slots are out of his sight.
  EXPECT_EQ(call("create_slot", {{"assigneeId", "assignee-1"}, {"partial", json::object()}}, bruno).body,
            error(std::string(rights::kCantChangeSlots)));
  const Answer own = call("create_slot", {{"assigneeId", "assignee-3"}, {"partial", json::object()}}, bruno);
  // An empty `partial` yields a slot titled "New task". Counting to exactly one catches both a
  // create that did nothing and one that was carried out twice.
  int new_tasks = 0;
  for (const json& slot : own.body["ok"]["slots"]) {
    if (slot["title"] == "New task" && slot["assigneeId"] == "assignee-3") ++new_tasks;
  }
  EXPECT_EQ(new_tasks, 1) << own.body.dump();
}


TEST_F(ServerCoreTest, PeopleAreChangedOnlyByThoseWhoManageThem) {
  // Reads the role from the store and not from an answer, so a refusal that had written anyway
  // would be noticed. "?" stands for no row or a failed query and equals none of the expected
  // roles.
  const auto role_of = [&](const std::string& id) {
    db::DbState::Lock held = app_.core().db().lock();
    auto role = held.conn().query_optional("SELECT role FROM assignees WHERE id = ?1",
                                           [](const db::Statement& row) { return row.text(0); }, id);
    EXPECT_TRUE(role.ok());
    return role.ok() && role.value() ? *role.value() : std::string("?");
  };
  const std::string carla = sign_in("carla");
  const std::string bruno = sign_in("bruno");
  const std::string ana = sign_in("ana");
  const std::string refused = std::string(rights::kCantChangePerson);
  // Nobody manages a person of another department without being its admin.
  EXPECT_EQ(call("set_assignee_role", {{"assigneeId", "assignee-3"}, {"role", "Ops"}}, carla).body, error(refused));
  // Ana leads d1, yet that gives her no say over Bruno in d2.
  EXPECT_EQ(call("set_assignee_role", {{"assigneeId", "assignee-3"}, {"role", "Ops"}}, ana).body, error(refused));
  EXPECT_EQ(call("set_assignee_role", {{"assigneeId", "assignee-2"}, {"role", "Ops"}}, bruno).body, error(refused));
  EXPECT_EQ(call("set_assignee_team", {{"assigneeId", "assignee-3"}, {"teamId", "d1"}}, carla).body, error(refused));
  // Both roles are still the seeded ones after the four refusals; an "Ops" here would mean that
  // one of them had been written.
  EXPECT_EQ(role_of("assignee-2"), "Back-End");
  EXPECT_EQ(role_of("assignee-3"), "Front-End");

  // Ana leads Carla.
  EXPECT_EQ(call("set_assignee_role", {{"assigneeId", "assignee-2"}, {"role", "Ops"}}, ana).status, 200);
  EXPECT_EQ(role_of("assignee-2"), "Ops");
  // The roles are read at each call: once Bruno administers d1, Carla is his to change.
  {
    db::DbState::Lock held = app_.core().db().lock();
    // Changed in the store while Bruno's session stays open. He does not sign in again, so the
    // next call succeeds only if his rights are worked out afresh and not remembered from the
    // sign-in.
    ASSERT_TRUE(held.conn().execute("UPDATE teams SET admin_id = 'assignee-3' WHERE id = 'd1'").ok());
  }
  // The same token and the same target as in Bruno's refused call above. The role is now "QA", so
  // the check below cannot pass on the "Ops" that Ana stored.
  const Answer changed = call("set_assignee_role", {{"assigneeId", "assignee-2"}, {"role", "QA"}}, bruno);
  EXPECT_FALSE(changed.body.contains("error")) << changed.body.dump();
  EXPECT_EQ(role_of("assignee-2"), "QA");
}

TEST_F(ServerCoreTest, BadRequestsChangeNothingAndTheServiceGoesOn) {
  // A digest of what the cases could alter: the number of slots for the creates, and each person's
  // id and role for the role change. COALESCE is needed because `group_concat` over no rows gives
  // NULL, and NULL joined with `||` would turn the whole digest into NULL.
  const auto stored = [&] {
    db::DbState::Lock held = app_.core().db().lock();
    auto digest = held.conn().query_optional(
        "SELECT (SELECT COUNT(*) FROM slots) || '|' || (SELECT COALESCE(group_concat(id || ':' || role, ','), '')"
        " FROM assignees)",
        [](const db::Statement& row) { return row.text(0); });
    EXPECT_TRUE(digest.ok());
    return digest.ok() && digest.value() ? *digest.value() : std::string();
  };
  const std::string ana = sign_in("ana");
  const std::string before = stored();
  // A request that is in order as it stands. The cases spoil it one way at a time: cut to 30
  // characters, wrapped in an array, sent as text/plain, or sent to an unknown command. Each
  // refusal then has a single cause.
  const json create = {{"assigneeId", "assignee-1"}, {"partial", {{"title", "Should not exist"}}}};
  struct Case {
    const char* what;
    std::string command;
    std::string body;
    std::string content_type;
    int status;
    json reply;
  };
  // Requests spoiled in form get a 4xx status, while the wrongly typed argument gets status 200
  // with an `error` body. The two big bodies hit different limits: the title of 9 * 1024 * 1024
  // characters is refused for its size, while the 200,000 brackets are balanced, far smaller, and
  // refused for their depth.
  const std::vector<Case> cases = {
      {"malformed JSON", "create_slot", create.dump().substr(0, 30), "application/json", 400,
       error("Request body is not valid JSON")},
      {"not an object", "create_slot", json::array({create}).dump(), "application/json", 400,
       error("Request body must be a JSON object")},
      {"wrong content type", "create_slot", create.dump(), "text/plain", 415,
       error("Content-Type must be application/json")},
      {"oversized body", "create_slot",
       json{{"assigneeId", "assignee-1"}, {"partial", {{"title", std::string(9 * 1024 * 1024, 'x')}}}}.dump(),
       "application/json", 413, error("Request body too large")},
      {"unknown command", "create_slots", create.dump(), "application/json", 404,
       error("Command create_slots not found")},
      {"nested too deeply", "create_slot",
       R"({"assigneeId":"assignee-1","partial":{"title":)" + std::string(100'000, '[') +
           std::string(100'000, ']') + "}}",
       "application/json", 400, error("Request body is nested too deeply")},
      {"bad argument", "set_assignee_role", R"({"assigneeId":"assignee-2","role":7})", "application/json", 200,
       error("invalid args `role` for command `set_assignee_role`: invalid type: integer `7`, expected a string")},
  };
  for (const Case& c : cases) {
    // Posted by hand because `call()` takes parsed JSON and could send neither broken text nor
    // another content type. The token is a valid one, so no case ends early as not signed in.
    httplib::Client cl("127.0.0.1", service_->port());
    cl.set_read_timeout(30, 0);
    const httplib::Headers auth = {{"Authorization", "Bearer " + ana}};
    const Answer a = answer_of(cl.Post(("/api/invoke/" + c.command).c_str(), auth, c.body, c.content_type.c_str()));
    EXPECT_EQ(a.status, c.status) << c.what;
    EXPECT_EQ(a.body, c.reply) << c.what;
    EXPECT_EQ(stored(), before) << c.what;
    // An ordinary call after each bad one, so that a service brought down or left stuck is blamed
    // on the case that did it.
    const Answer still = call("get_timeline", json::object(), ana);
    EXPECT_EQ(still.status, 200) << c.what;
    EXPECT_TRUE(still.body["ok"].contains("slots")) << c.what;
  }
}

TEST_F(ServerCoreTest, SignInsAreLimitedPerLoginAndPerAddressWithTheWrongPasswordText) {
  // Read before the first attempt, to show at the end that neither failed nor successful sign-ins
  // wrote to the accounts.
  const std::string accounts = tidemarrow::testing::read_text_file(app_.dir() / "users.json");
  const json wrong = error("Wrong email or password");
  const auto login = [&](const std::string& who, const std::string& password, const std::string& from) {
    return call("auth_login", {{"login", who}, {"password", password}}, "", from);
  };
  const std::string right = std::string(tidemarrow::testing::kTestInitialPassword);

  // Five guesses at Bruno's password, each from another address.
  for (int i = 2; i <= 6; ++i) EXPECT_EQ(login("bruno", "guess", "127.0.0." + std::to_string(i)).body, wrong);
  // Now even the right password is refused, from anywhere, with the same text and no session.
  for (const char* from : {"127.0.0.7", "127.0.0.1"}) {
    // Capitals and a trailing blank: another spelling of the login must meet the same refusal.
    // Neither address has tried before, so it is the count kept for the login that refuses, not
    // one kept for the address.
    const Answer refused = login("BRUNO ", right, from);
    EXPECT_EQ(refused.body, wrong) << from;
    EXPECT_EQ(refused.session_token, "") << from;
  }
  // Other logins are not held up, from those addresses or others.
  EXPECT_EQ(login("ana", right, "127.0.0.2").status, 200);
  EXPECT_FALSE(login("carla", right, "127.0.0.1").session_token.empty());

  // One address guessing at many logins is held up by its own count.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(login("nobody-" + std::to_string(i), right, "127.0.0.8").body, wrong);
  EXPECT_EQ(login("carla", right, "127.0.0.8").body, wrong);
  // The same login and password from a fresh address succeed, so the refusal just before did not
  // shut Carla's login.
  EXPECT_FALSE(login("carla", right, "127.0.0.9").session_token.empty());

  // Nothing about the accounts was written.
  EXPECT_EQ(tidemarrow::testing::read_text_file(app_.dir() / "users.json"), accounts);
}

TEST_F(ServerCoreTest, OnlyAGeneralAdminMovesTheTeamsTimeZone) {
  const std::string ana = sign_in("ana");
  ASSERT_EQ(call("create_slot", {{"assigneeId", "assignee-1"}, {"partial", {{"title", "Plan"}}}}, ana).status, 200);
  // Joins each slot's id, start and end into one text, so a single moved time changes it. The slot
  // created above guarantees something to compare; with no slots at all, "nothing moves" would
  // hold trivially.
  const std::string times_sql = "SELECT group_concat(id || start_at || end_at, ',') FROM slots";
  const std::string before = query_text(times_sql);
  ASSERT_FALSE(before.empty());

  // A lead is refused, and nothing moves.
  EXPECT_EQ(call("set_time_zone", {{"zone", "Asia/Tokyo"}}, ana).body,
            error(std::string(rights::kOnlyGeneralAdminTimeZone)));
  // The zone is checked as well as the times: a refused call must leave the setting and the slots
  // alike.
  EXPECT_EQ(call("get_time_zone", json::object(), ana).body, ok("Europe/Madrid"));
  EXPECT_EQ(query_text(times_sql), before);

  execute("UPDATE assignees SET general_admin = 1 WHERE id = 'assignee-3'");
  const std::string bruno = sign_in("bruno");
  const Answer moved = call("set_time_zone", {{"zone", "Asia/Tokyo"}}, bruno);
  EXPECT_FALSE(moved.body.contains("error")) << moved.body.dump();
  // Ana's older session reads the zone Bruno has set, so it belongs to the team and not to the
  // caller or the session.
  EXPECT_EQ(call("get_time_zone", json::object(), ana).body, ok("Asia/Tokyo"));
  // Changing the zone rewrites the stored times of slots, not just the setting, which is why a
  // lead's attempt above is checked against them.
  EXPECT_NE(query_text(times_sql), before);
}

TEST_F(ServerCoreTest, AbsurdLengthsTimesAndTextsAreRefusedAndNothingIsWritten) {
  // As a general admin, Ana has the rights for the commands below, creating departments included,
  // so each refusal comes from the value sent and not from her role.
  execute("UPDATE assignees SET general_admin = 1 WHERE id = 'assignee-1'");
  const std::string ana = sign_in("ana");
  const Answer created =
      call("create_slot", {{"assigneeId", "assignee-1"}, {"partial", {{"title", "Plan"}, {"durationMs", 3'600'000}}}}, ana);
  ASSERT_EQ(created.status, 200);
  // Starts as JSON null and stays so if no slot is titled "Plan"; the `is_object()` check then
  // stops the test before the fields are read.
  json stored_slot;
  for (const json& slot : created.body["ok"]["slots"]) {
    if (slot["title"] == "Plan") stored_slot = slot;
  }
  ASSERT_TRUE(stored_slot.is_object()) << created.body.dump();
  const std::string slot_id = stored_slot["id"];
  const std::string row_id = stored_slot["rowId"];
  // One text covering what the cases could write: slot count, total length, latest end, titles,
  // and the departments' count and names. The last `group_concat` has no COALESCE, so it relies on
  // at least one department being there.
  const auto stored = [&] {
    return query_text(
        "SELECT (SELECT COUNT(*) FROM slots) || '|' || (SELECT COALESCE(SUM(duration_ms), 0) FROM slots) || '|' ||"
        " (SELECT COALESCE(MAX(end_at), '') FROM slots) || '|' || (SELECT COALESCE(group_concat(title, ','), '')"
        " FROM slots) || '|' || (SELECT COUNT(*) FROM teams) || '|' || (SELECT group_concat(name, ',') FROM teams)");
  };
  const std::string before = stored();

  // 31,536,000,000 ms. The case that adds 900,000 ms, a quarter of an hour, tests a length just
  // past a year, beside the absurd ones.
  const std::int64_t year = 365LL * 86'400'000;
  // One character beyond the 500 and 40 that are accepted at the end of the test.
  const std::string long_title(501, 'x');
  const std::string long_name(41, 'd');
  // The restore cases send back the slot just as the service gave it, with one field spoiled, so
  // that field is what gets refused.
  json long_slot = stored_slot;
  // Still fits a signed 64-bit integer, whose largest value is about 9.22e18, so it arrives as a
  // whole number and has to be refused by its range. Two such lengths added together would no
  // longer fit.
  long_slot["durationMs"] = std::int64_t{9'000'000'000'000'000'000};
  json titled_slot = stored_slot;
  titled_slot["title"] = long_title;
  json early_slot = stored_slot;
  early_slot["startAt"] = "1969-12-31T23:00:00.000Z";
  const json train = json::array({{{"id", slot_id},
                                   {"startAt", stored_slot["startAt"]},
                                   {"endAt", stored_slot["endAt"]},
                                   {"durationMs", std::int64_t{9'000'000'000'000'000'000}},
                                   {"sortOrder", 0}}});
  const auto create = [&](json partial) { return json{{"assigneeId", "assignee-1"}, {"partial", std::move(partial)}}; };
  // Moving and duplicating take the same arguments. The slot and the target person are both Ana's,
  // leaving the start as the sole fault.
  const auto drop = [&](const char* start) {
    return json{{"slotId", slot_id}, {"toAssigneeId", "assignee-1"}, {"startAt", start}};
  };
  struct Case {
    const char* what;
    std::string command;
    json args;
    std::string refusal;
  };
  // The times sit at the edges: 253,402,300,800,000 ms is the first instant of the year 10000, and
  // -1 is the last millisecond before 1970. The same limits are tried through creating, patching,
  // restoring, moving and copying, since each of these commands takes its values from the caller.
  const std::vector<Case> cases = {
      {"a length of 9e18 ms", "create_slot", create({{"durationMs", std::int64_t{9'000'000'000'000'000'000}}}),
       "Invalid length"},
      {"a length of a year and a quantum", "create_slot", create({{"durationMs", year + 900'000}}), "Invalid length"},
      {"a start after 9999", "create_slot",
       json{{"assigneeId", "assignee-1"}, {"partial", json::object()}, {"startMs", 253'402'300'800'000}},
       "Invalid slot time"},
      {"a start before 1970", "create_slot",
       json{{"assigneeId", "assignee-1"}, {"partial", json::object()}, {"startMs", -1}}, "Invalid slot time"},
      {"a title of 501 characters", "create_slot", create({{"title", long_title}}), "The title is too long"},
      {"a description over 1,000,000 bytes", "create_slot", create({{"description", std::string(1'000'001, 'x')}}),
       "The description is too long"},
      {"a patch of 9e18 ms", "update_slot",
       json{{"slotId", slot_id}, {"patch", {{"durationMs", std::int64_t{9'000'000'000'000'000'000}}}}},
       "Invalid length"},
      {"a patched title of 501 characters", "update_slot",
       json{{"slotId", slot_id}, {"patch", {{"title", long_title}}}}, "The title is too long"},
      {"a deadline before 1970", "update_slot",
       json{{"slotId", slot_id}, {"patch", {{"deadlineAt", "1969-06-01T17:00:00.000Z"}}}}, "Invalid slot time"},
      {"a train of 9e18 ms", "restore_train_slots", json{{"updates", train}}, "Invalid length"},
      {"a restored row of 9e18 ms", "restore_rows",
       json{{"rowIds", json::array({row_id})}, {"slots", json::array({long_slot})}}, "Invalid length"},
      {"a restored row starting before 1970", "restore_rows",
       json{{"rowIds", json::array({row_id})}, {"slots", json::array({early_slot})}}, "Invalid slot time"},
      {"a restored slot titled at length", "restore_deleted_slots",
       json{{"slots", json::array({titled_slot})}, {"comments", json::array()}}, "The title is too long"},
      {"a move before 1970", "move_slot", drop("1969-12-31T09:00:00.000Z"), "Invalid slot time"},
      {"a copy before 1970", "duplicate_slot", drop("1969-12-31T09:00:00.000Z"), "Invalid slot time"},
      {"holidays seen from after 9999", "set_team_holidays",
       json{{"holidays", {{"mode", "none"}, {"ranges", json::array()}, {"workers", json::array()}}},
            {"nowMs", std::int64_t{9'000'000'000'000'000'000}}},
       "Invalid slot time"},
      {"a day start from before 1970", "set_assignee_day_start",
       json{{"assigneeId", "assignee-1"}, {"fromDay", -86'400'000}, {"offsetMs", 0}, {"byAssigneeId", "assignee-1"}},
       "Invalid slot time"},
      {"a department name of 41 characters", "create_team", json{{"name", long_name}},
       "The department name is too long"},
      {"a department renamed to 41 characters", "rename_team", json{{"teamId", "d1"}, {"name", long_name}},
       "The department name is too long"},
  };
  // The store is compared inside the loop, so a value that slipped in is reported under the case
  // that wrote it.
  for (const Case& c : cases) {
    const Answer a = call(c.command, c.args, ana);
    EXPECT_EQ(a.status, 200) << c.what;
    EXPECT_EQ(a.body, error(c.refusal)) << c.what;
    EXPECT_EQ(stored(), before) << c.what;
  }
  // At the bounds all is well: a department name of 40 characters, a title of 500.
  EXPECT_FALSE(call("create_team", {{"name", std::string(40, 'd')}}, ana).body.contains("error"));
  EXPECT_FALSE(call("update_slot", {{"slotId", slot_id}, {"patch", {{"title", std::string(500, 't')}}}}, ana)
                   .body.contains("error"));
}

// ---- a fresh install, served as `tidemarrow serve` builds it ----------------------

class FreshServiceTest : public ::testing::Test {
 protected:
  // `initial_password`: the setting, or nothing for a random one per account.
  void start(const std::optional<std::string>& initial_password) {
    // The environment belongs to the whole process and outlives a test. Both branches therefore
    // set the state explicitly, and before the backend is built, so that no value left by an
    // earlier test decides the passwords.
    if (initial_password) {
      ASSERT_EQ(::setenv("TIDEMARROW_INITIAL_PASSWORD", initial_password->c_str(), 1), 0);
    } else {
      ASSERT_EQ(::unsetenv("TIDEMARROW_INITIAL_PASSWORD"), 0);
    }
    ::unsetenv("TIDEMARROW_GENERAL_ADMIN");
    options_.port = 0;
    options_.data_dir = (dir_ / "data").string();
    options_.threads = 4;
    // The backend and the service are given the same `options_`, and the backend is moved into the
    // service once it is known to have been built.
    Result<ServiceBackend> backend = standalone_backend(options_);
    ASSERT_TRUE(backend.ok()) << backend.error_text();
    Result<std::unique_ptr<HttpService>> started = HttpService::start(options_, std::move(backend).value());
    ASSERT_TRUE(started.ok()) << started.error_text();
    service_ = std::move(started).value();
  }
  Answer call(const std::string& name, const json& body = json::object(), const std::string& token = "") {
    httplib::Client c("127.0.0.1", service_->port());
    c.set_read_timeout(30, 0);
    return invoke(c, name, body.dump(), token);
  }
  std::string sign_in(const std::string& login, const std::string& password) {
    const Answer a = call("auth_login", {{"login", login}, {"password", password}});
    EXPECT_EQ(a.status, 200) << a.body.dump();
    EXPECT_FALSE(a.session_token.empty()) << login;
    return a.session_token;
  }
  // Call it after `start()`, which sets the data folder these paths are built on.
  std::filesystem::path data(const std::string& name) const { return std::filesystem::path(options_.data_dir) / name; }

  // Declared first and so destroyed last: the folder outlasts the service that keeps its data in
  // it.
  tidemarrow::testing::TempDir dir_;
  ServeOptions options_;
  std::unique_ptr<HttpService> service_;
};

TEST_F(FreshServiceTest, EachSeededAccountHasItsOwnInitialPassword) {
  start(std::nullopt);
  std::map<std::string, std::string> passwords;
  std::istringstream lines(tidemarrow::testing::read_text_file(data("initial-password")));
  for (std::string line; std::getline(lines, line);) {
    // Splits at the last ": " and skips those two characters: "Ana: abc" gives `at` = 3, the login
    // "Ana" and the password "abc".
    const std::size_t at = line.rfind(": ");
    ASSERT_NE(at, std::string::npos) << line;
    passwords[line.substr(0, at)] = line.substr(at + 2);
  }
  // Checked before the lookups below, because `operator[]` on a map adds an empty entry for a name
  // it does not hold.
  ASSERT_EQ(passwords.size(), 3u);
  EXPECT_NE(passwords["Ana"], passwords["Bruno"]);
  // One seeded person cannot sign in as another with their own password.
  EXPECT_EQ(call("auth_login", {{"login", "bruno"}, {"password", passwords["Ana"]}}).body,
            error("Wrong email or password"));
  for (const auto& [login, password] : passwords) sign_in(login, password);
  // The accounts file holds slow hashes only.
  const std::string accounts = tidemarrow::testing::read_text_file(data("users.json"));
  for (const auto& [login, password] : passwords) EXPECT_EQ(accounts.find(password), std::string::npos);
  // `rfind` with position 0 can match only at the very start, so this asks whether the hash begins
  // with the argon2id marker.
  EXPECT_EQ(json::parse(accounts)["users"][0]["hash"].get<std::string>().rfind("$argon2id$", 0), 0u);
}

TEST_F(FreshServiceTest, TheFirstSeededLoginIsTheGeneralAdminAndCanSetUpDepartments) {
  const std::string password = "fresh-pass";
  start(password);
  const std::string ana = sign_in("ana", password);
  const std::string bruno = sign_in("bruno", password);
  const Answer made = call("create_team", {{"name", "Design"}}, ana);
  ASSERT_FALSE(made.body.contains("error")) << made.body.dump();
  // Exactly one department: a fresh install starts with none, so "Design" stands alone.
  ASSERT_EQ(made.body["ok"]["teams"].size(), 1u);
  EXPECT_EQ(made.body["ok"]["teams"][0]["name"], "Design");
  // Counted over all the people, so a second general admin would fail the test even if the first
  // is the right one.
  int general_admins = 0;
  for (const json& person : made.body["ok"]["assignees"]) {
    if (person["generalAdmin"] == true) {
      ++general_admins;
      EXPECT_EQ(person["id"], "assignee-1");
    }
  }
  EXPECT_EQ(general_admins, 1);
  EXPECT_EQ(call("create_team", {{"name", "Ops"}}, bruno).body,
            error(std::string(rights::kOnlyGeneralAdminDepartments)));
}

TEST_F(FreshServiceTest, ExportsAreAGeneralAdminsAndTheNewestTenAreKept) {
  const std::string password = "fresh-pass";
  start(password);
  const std::string ana = sign_in("ana", password);
  const std::string bruno = sign_in("bruno", password);
  EXPECT_EQ(call("export_database", {{"destPath", "mine.db"}}, bruno).body,
            error(std::string(rights::kOnlyGeneralAdminExport)));
  // The refusal must come before any writing; a file left in the folder would mean that the copy
  // was made first and refused afterwards.
  EXPECT_FALSE(std::filesystem::exists(data("exports") / "mine.db"));

  for (int i = 0; i < 12; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "copy-%02d.db", i);
    const Answer a = call("export_database", {{"destPath", name}}, ana);
    ASSERT_FALSE(a.body.contains("error")) << a.body.dump();
  }
  std::set<std::string> kept;
  // Takes every entry in the folder, whatever its name, so a leftover working file would fail the
  // comparison too.
  for (const auto& entry : std::filesystem::directory_iterator(data("exports"))) {
    kept.insert(entry.path().filename().string());
  }
  std::set<std::string> newest;
  // Of the twelve copies, 00 to 11, the ten newest are 02 to 11; 00 and 01 must be gone.
  for (int i = 2; i < 12; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "copy-%02d.db", i);
    newest.insert(name);
  }
  EXPECT_EQ(kept, newest);
}

}  // namespace
}  // namespace tidemarrow::server::testing
