// The command service over real HTTP in front of the real command core:
// two people signed in at once, each seeing their own people, sessions that
// end, and the role rules applied before a write.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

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

}  // namespace
}  // namespace tidemarrow::server::testing
