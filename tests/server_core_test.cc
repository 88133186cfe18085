// The command service over real HTTP in front of the real command core:
// two people signed in at once, each seeing their own people, sessions that
// end, and the role rules applied before a write.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/rights/command_rights.hh"
#include "server/claims.hh"
#include "server/core_backend.hh"
#include "server/http_service.hh"
#include "server_fakes.hh"
#include "support/app_fixture.hh"

namespace tidemarrow::server::testing {
namespace {

using nlohmann::json;

class ServerCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ana (assignee-1) leads a team in department d1 with Carla
    // (assignee-2) reporting to her; Bruno (assignee-3) is alone in d2.
    {
      db::DbState::Lock held = app_.core().db().lock();
      ASSERT_TRUE(held.conn()
                      .execute_batch("INSERT INTO teams (id, name, sort_order, admin_id) VALUES ('d1','One',0,''),"
                                     " ('d2','Two',1,'');"
                                     "UPDATE assignees SET team_id = 'd1', admin = 1 WHERE id = 'assignee-1';"
                                     "UPDATE assignees SET team_id = 'd1', lead_id = 'assignee-1'"
                                     " WHERE id = 'assignee-2';"
                                     "UPDATE assignees SET team_id = 'd2' WHERE id = 'assignee-3';")
                      .ok());
    }
    ServeOptions options;
    options.port = 0;
    options.data_dir = (app_.dir() / "service").string();
    options.threads = 4;
    Result<std::unique_ptr<HttpService>> started = HttpService::start(options, backend_over(app_.core()));
    ASSERT_TRUE(started.ok()) << started.error_text();
    service_ = std::move(started).value();
  }

  Answer call(const std::string& name, const json& body = json::object(), const std::string& token = "") {
    httplib::Client c("127.0.0.1", service_->port());
    c.set_read_timeout(30, 0);
    return invoke(c, name, body.dump(), token);
  }
  std::string sign_in(const std::string& login) {
    const Answer a = call("auth_login", {{"login", login}, {"password", tidemarrow::testing::kTestInitialPassword}});
    EXPECT_EQ(a.status, 200) << a.body.dump();
    EXPECT_FALSE(a.session_token.empty());
    return a.session_token;
  }
  static std::set<std::string> people_of(const Answer& a) {
    std::set<std::string> ids;
    for (const json& person : a.body["ok"]["assignees"]) ids.insert(person["id"]);
    return ids;
  }

  tidemarrow::testing::TestApp app_;
  std::unique_ptr<HttpService> service_;
};

TEST_F(ServerCoreTest, EachSessionSeesItsOwnPeopleInterleaved) {
  const std::string ana = sign_in("ana");
  const std::string bruno = sign_in("bruno");
  const std::set<std::string> ana_sees{"assignee-1", "assignee-2"};
  const std::set<std::string> bruno_sees{"assignee-3"};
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
  EXPECT_EQ(call("get_timeline").status, 401);
  EXPECT_EQ(call("get_timeline").body, error("Not signed in"));
  EXPECT_EQ(call("get_timeline", json::object(), "not-a-token").status, 401);

  const std::string ana = sign_in("ana");
  EXPECT_EQ(call("get_timeline", json::object(), ana).status, 200);
  EXPECT_EQ(call("auth_logout", json::object(), ana).body, ok(nullptr));
  EXPECT_EQ(call("get_timeline", json::object(), ana).status, 401);
}

TEST_F(ServerCoreTest, OnlyAnAdminOrALeadChangesTeamSettings) {
  const std::string carla = sign_in("carla");
  EXPECT_EQ(call("set_planning_edge", {{"minutes", 600}}, carla).body,
            error(std::string(rights::kTeamSettingsRefusal)));
  const std::string ana = sign_in("ana");
  EXPECT_EQ(call("get_planning_edge", json::object(), carla).body, ok(840));
  EXPECT_EQ(call("set_planning_edge", {{"minutes", 600}}, ana).body, ok(600));
}

TEST_F(ServerCoreTest, ClaimsOfSomeoneElseAreRefusedAndClaimedRightsGrantNothing) {
  const std::string bruno = sign_in("bruno");
  const json as_ana = {{"assigneeId", "assignee-3"}, {"zone", "Europe/Paris"}, {"byAssigneeId", "assignee-1"}};
  EXPECT_EQ(call("set_assignee_time_zone", as_ana, bruno).body, error(std::string(kActAsYourselfText)));
  // Claiming to be a general admin does not make one.
  const json as_admin = {{"assigneeId", "assignee-1"}, {"zone", "Europe/Paris"}, {"byAssigneeId", "assignee-3"},
                         {"generalAdmin", true}};
  EXPECT_EQ(call("set_assignee_time_zone", as_admin, bruno).body, error(std::string(rights::kCantChangePerson)));
  // Bruno's own slot is his to change; Ana's slots are out of his sight.
  EXPECT_EQ(call("create_slot", {{"assigneeId", "assignee-1"}, {"partial", json::object()}}, bruno).body,
            error(std::string(rights::kCantChangeSlots)));
  const Answer own = call("create_slot", {{"assigneeId", "assignee-3"}, {"partial", json::object()}}, bruno);
  int new_tasks = 0;
  for (const json& slot : own.body["ok"]["slots"]) {
    if (slot["title"] == "New task" && slot["assigneeId"] == "assignee-3") ++new_tasks;
  }
  EXPECT_EQ(new_tasks, 1) << own.body.dump();
}


TEST_F(ServerCoreTest, PeopleAreChangedOnlyByThoseWhoManageThem) {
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
  EXPECT_EQ(call("set_assignee_role", {{"assigneeId", "assignee-3"}, {"role", "Ops"}}, ana).body, error(refused));
  EXPECT_EQ(call("set_assignee_role", {{"assigneeId", "assignee-2"}, {"role", "Ops"}}, bruno).body, error(refused));
  EXPECT_EQ(call("set_assignee_team", {{"assigneeId", "assignee-3"}, {"teamId", "d1"}}, carla).body, error(refused));
  EXPECT_EQ(role_of("assignee-2"), "Back-End");
  EXPECT_EQ(role_of("assignee-3"), "Front-End");

  // Ana leads Carla.
  EXPECT_EQ(call("set_assignee_role", {{"assigneeId", "assignee-2"}, {"role", "Ops"}}, ana).status, 200);
  EXPECT_EQ(role_of("assignee-2"), "Ops");
  // The roles are read at each call: once Bruno administers d1, Carla is his to change.
  {
    db::DbState::Lock held = app_.core().db().lock();
    ASSERT_TRUE(held.conn().execute("UPDATE teams SET admin_id = 'assignee-3' WHERE id = 'd1'").ok());
  }
  const Answer changed = call("set_assignee_role", {{"assigneeId", "assignee-2"}, {"role", "QA"}}, bruno);
  EXPECT_FALSE(changed.body.contains("error")) << changed.body.dump();
  EXPECT_EQ(role_of("assignee-2"), "QA");
}

TEST_F(ServerCoreTest, BadRequestsChangeNothingAndTheServiceGoesOn) {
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
  const json create = {{"assigneeId", "assignee-1"}, {"partial", {{"title", "Should not exist"}}}};
  struct Case {
    const char* what;
    std::string command;
    std::string body;
    std::string content_type;
    int status;
    json reply;
  };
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
    httplib::Client cl("127.0.0.1", service_->port());
    cl.set_read_timeout(30, 0);
    const httplib::Headers auth = {{"Authorization", "Bearer " + ana}};
    const Answer a = answer_of(cl.Post(("/api/invoke/" + c.command).c_str(), auth, c.body, c.content_type.c_str()));
    EXPECT_EQ(a.status, c.status) << c.what;
    EXPECT_EQ(a.body, c.reply) << c.what;
    EXPECT_EQ(stored(), before) << c.what;
    const Answer still = call("get_timeline", json::object(), ana);
    EXPECT_EQ(still.status, 200) << c.what;
    EXPECT_TRUE(still.body["ok"].contains("slots")) << c.what;
  }
}

}  // namespace
}  // namespace tidemarrow::server::testing
