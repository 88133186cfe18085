// The Asana link's rights over real HTTP, in front of the real core, with
// Asana played by a fake server that records what reaches it. The token is
// the team's: only the general admin connects it, reads its account and
// workspace and brings new people in; a write to a task acts on someone's
// work and needs the right to change it here. Every refusal is checked
// against the fake's log, the database and the token file.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/rights/asana_rights.hh"
#include "app/rights/command_rights.hh"
#include "app/setup.hh"
#include "asana/asana_state.hh"
#include "asana/token_file.hh"
#include "asana_test_support.hh"
#include "readmodel/db_state.hh"
#include "server/serve/core_backend.hh"
#include "server/http_service.hh"
#include "server_fakes.hh"
#include "support/app_fixture.hh"
#include "support/temp_dir.hh"
#include "support/two_departments.hh"

namespace tidemarrow::server::testing {
namespace {

using nlohmann::json;

constexpr std::int64_t kNowMs = 1'900'000'000'000;

// Ana (assignee-1) is the general admin and leads d1, where Carla
// (assignee-2) reports to her; Bruno (assignee-3) is alone in d2. Each is
// linked to Asana. Carla holds the open task t-carla and the done task
// t-done; t-moved was Bruno's (a done piece stays with him) and is Carla's
// now; Bruno holds t-bruno.
constexpr const char* kTeamSql =
    "UPDATE assignees SET general_admin = 1 WHERE id = 'assignee-1';"
    "UPDATE assignees SET asana_gid = 'g-ana' WHERE id = 'assignee-1';"
    "UPDATE assignees SET asana_gid = 'g-carla' WHERE id = 'assignee-2';"
    "UPDATE assignees SET asana_gid = 'g-bruno' WHERE id = 'assignee-3';"
    "INSERT INTO slots (id, assignee_id, row_id, sort_order, status, title, duration_ms, start_at, end_at, locked,"
    " asana_gid) VALUES"
    " ('carla-task','assignee-2','row-assignee-2',0,'pending','Brief',3600000,"
    "  '2030-03-04T09:00:00.000Z','2030-03-04T10:00:00.000Z',1,'t-carla'),"
    " ('carla-done','assignee-2','row-assignee-2',1,'done','Shipped',3600000,"
    "  '2030-03-01T09:00:00.000Z','2030-03-01T10:00:00.000Z',1,'t-done'),"
    " ('moved-new','assignee-2','row-assignee-2',2,'pending','Handed over',3600000,"
    "  '2030-03-05T09:00:00.000Z','2030-03-05T10:00:00.000Z',1,'t-moved'),"
    " ('moved-old','assignee-3','row-assignee-3',0,'done','Handed over',3600000,"
    "  '2030-03-01T09:00:00.000Z','2030-03-01T10:00:00.000Z',1,'t-moved'),"
    " ('bruno-task','assignee-3','row-assignee-3',1,'pending','Mine',3600000,"
    "  '2030-03-04T09:00:00.000Z','2030-03-04T10:00:00.000Z',1,'t-bruno');";

class ServerAsanaRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetupOptions setup = tidemarrow::testing::test_setup_options(
        dir_.path(), notices_, std::string(tidemarrow::testing::kTestInitialPassword));
    setup.commands.asana.connection = tidemarrow::testing::fake_connection(asana_, waits_);
    Result<std::unique_ptr<AppCore>> core = setup_app(setup);
    ASSERT_TRUE(core.ok()) << core.error_text();
    core_ = std::move(core).value();
    {
      db::DbState::Lock held = core_->db().lock();
      ASSERT_TRUE(held.conn().execute_batch(std::string(tidemarrow::testing::kTwoDepartmentsSql) + kTeamSql).ok());
    }
    const AsanaState* state = core_->states().find<AsanaState>();
    ASSERT_NE(state, nullptr);
    token_path_ = state->token_path();
    ASSERT_TRUE(asana::save_token_file(asana::TokenVault(*state, asana::Keyring::None), "team-token", "Ana").ok());

    ServeOptions options;
    options.port = 0;
    options.data_dir = (dir_.path() / "service").string();
    options.threads = 2;
    Result<std::unique_ptr<HttpService>> started = HttpService::start(options, backend_over(*core_));
    ASSERT_TRUE(started.ok()) << started.error_text();
    service_ = std::move(started).value();
    for (const char* login : {"ana", "bruno", "carla"}) tokens_[login] = sign_in(login);
  }
  void TearDown() override {
    if (service_) service_->stop();
  }

  Answer call(const std::string& login, const std::string& name, const json& args) {
    httplib::Client c("127.0.0.1", service_->port());
    c.set_read_timeout(30, 0);
    return invoke(c, name, args.dump(), tokens_[login]);
  }
  std::string sign_in(const std::string& login) {
    httplib::Client c("127.0.0.1", service_->port());
    const Answer a = invoke(
        c, "auth_login",
        json{{"login", login}, {"password", tidemarrow::testing::kTestInitialPassword}}.dump());
    EXPECT_EQ(a.status, 200) << login << ": " << a.body.dump();
    EXPECT_FALSE(a.session_token.empty()) << login;
    return a.session_token;
  }

  // Every row of every table, as text: equal before and after a call when
  // the call wrote nothing.
  std::string database_text() {
    db::DbState::Lock held = core_->db().lock();
    db::Connection& conn = held.conn();
    const auto text = [](const db::Statement& row) { return row.text(0); };
    Result<std::string> tables = conn.query_one(
        "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'table'"
        " AND name NOT LIKE 'sqlite_%' ORDER BY name)",
        text);
    EXPECT_TRUE(tables.ok()) << tables.error_text();
    std::string out;
    std::stringstream names(tables.ok() ? tables.value() : "");
    for (std::string table; std::getline(names, table, ',');) {
      Result<std::string> columns = conn.query_one(
          "SELECT group_concat('quote(\"' || name || '\")', ' || '','' || ') FROM pragma_table_info(?1)", text, table);
      EXPECT_TRUE(columns.ok()) << columns.error_text();
      if (!columns.ok()) continue;
      Result<std::string> rows = conn.query_one("SELECT COALESCE(group_concat(" + columns.value() +
                                                    ", char(10)), '') FROM (SELECT * FROM \"" + table +
                                                    "\" ORDER BY rowid)",
                                                text);
      EXPECT_TRUE(rows.ok()) << table << ": " << rows.error_text();
      out += table + ":\n" + (rows.ok() ? rows.value() : "") + "\n";
    }
    return out;
  }

  tidemarrow::testing::TempDir dir_;
  std::ostringstream notices_;
  tidemarrow::testing::FakeAsanaServer asana_;
  tidemarrow::testing::RecordedWaits waits_;
  std::unique_ptr<AppCore> core_;
  std::unique_ptr<HttpService> service_;
  std::filesystem::path token_path_;
  std::map<std::string, std::string> tokens_;
};

struct Refusal {
  const char* login;
  const char* command;
  json args;
  std::string_view text;
};

TEST_F(ServerAsanaRightsTest, ARefusalSendsNothingToAsanaAndWritesNothing) {
  const json give_back_carlas = {{"slotId", "carla-done"}, {"nowMs", kNowMs}};
  const std::vector<Refusal> refusals = {
      // Bruno, who sees none of d1, on the team's connection and on
      // Carla's tasks.
      {"bruno", "asana_connect", {{"token", "brunos-own-token"}}, rights::kOnlyGeneralAdminAsanaConnect},
      {"bruno", "asana_account", json::object(), rights::kOnlyGeneralAdminAsanaAccount},
      {"bruno", "asana_users", {{"workspaceGid", "w"}}, rights::kOnlyGeneralAdminAsanaUsers},
      {"bruno",
       "asana_import",
       {{"workspaceGid", "w"}, {"people", {{{"gid", "g-nia"}, {"name", "Nia"}}}}, {"nowMs", kNowMs}},
       rights::kOnlyGeneralAdminAsanaNewPeople},
      // One new person among linked ones is still a new person.
      {"bruno",
       "asana_import",
       {{"workspaceGid", "w"},
        {"people", {{{"gid", "g-bruno"}, {"name", "Bruno"}}, {{"gid", "g-nia"}, {"name", "Nia"}}}},
        {"nowMs", kNowMs}},
       rights::kOnlyGeneralAdminAsanaNewPeople},
      {"bruno", "asana_comment", {{"taskGid", "t-carla"}, {"text", "I say no"}}, rights::kCantCommentOnTask},
      {"bruno", "asana_reassign", {{"taskGid", "t-carla"}, {"assigneeGid", "g-bruno"}}, rights::kCantReassignTask},
      {"bruno", "asana_return_done", give_back_carlas, rights::kNotAdminForSlots},
      // A task stands with the people of its open pieces: Bruno's done
      // piece of it does not make it his.
      {"bruno", "asana_comment", {{"taskGid", "t-moved"}, {"text", "Still mine"}}, rights::kCantCommentOnTask},
      // A task no slot here is linked to is nobody's on the team.
      {"bruno", "asana_comment", {{"taskGid", "t-elsewhere"}, {"text", "Hello"}}, rights::kTaskNotLinked},
      {"bruno", "asana_comment", {{"taskGid", ""}, {"text", "Hello"}}, rights::kTaskNotLinked},
      // Carla on her own tasks: not to someone she cannot see, and a
      // give-back is an admin's.
      {"carla", "asana_reassign", {{"taskGid", "t-carla"}, {"assigneeGid", "g-bruno"}},
       rights::kCantReassignToPerson},
      {"carla", "asana_reassign", {{"taskGid", "t-carla"}, {"assigneeGid", "g-unknown"}},
       rights::kCantReassignToPerson},
      {"carla", "asana_return_done", give_back_carlas, rights::kNotAdminForSlots},
      {"carla", "asana_connect", {{"token", "carlas-token"}}, rights::kOnlyGeneralAdminAsanaConnect},
  };
  const std::string token_file = tidemarrow::testing::read_text_file(token_path_);
  const std::string stored = database_text();
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(std::string(r.login) + " " + r.command + " " + r.args.dump());
    const Answer a = call(r.login, r.command, r.args);
    EXPECT_EQ(a.body, error(std::string(r.text))) << a.body.dump();
    EXPECT_EQ(asana_.request_count(), 0U);
    EXPECT_EQ(database_text(), stored);
    EXPECT_EQ(tidemarrow::testing::read_text_file(token_path_), token_file);
  }
  // Ana's status still names her connection.
  EXPECT_EQ(call("carla", "asana_status", json::object()).body, ok({{"connected", true}, {"userName", "Ana"}}));
}

struct Allowed {
  const char* login;
  const char* command;
  json args;
  // What reaches Asana, and how it answers.
  const char* method;
  const char* path;
  const char* reply;
};

TEST_F(ServerAsanaRightsTest, TheGeneralAdminAndTheTasksOwnPeopleReachAsana) {
  const std::vector<Allowed> allowed = {
      {"carla", "asana_comment", {{"taskGid", "t-carla"}, {"text", "Status: started"}}, "POST",
       "/tasks/t-carla/stories", R"({"data":{}})"},
      {"carla", "asana_comment", {{"taskGid", "t-moved"}, {"text", "Status: started"}}, "POST",
       "/tasks/t-moved/stories", R"({"data":{}})"},
      // A done task still is its person's.
      {"carla", "asana_comment", {{"taskGid", "t-done"}, {"text", "Thanks"}}, "POST", "/tasks/t-done/stories",
       R"({"data":{}})"},
      {"bruno", "asana_comment", {{"taskGid", "t-bruno"}, {"text", "Status: started"}}, "POST",
       "/tasks/t-bruno/stories", R"({"data":{}})"},
      // To her own lead, whom she sees.
      {"carla", "asana_reassign", {{"taskGid", "t-carla"}, {"assigneeGid", "g-ana"}}, "PUT", "/tasks/t-carla",
       R"({"data":{}})"},
      {"ana", "asana_comment", {{"taskGid", "t-bruno"}, {"text", "Checked"}}, "POST", "/tasks/t-bruno/stories",
       R"({"data":{}})"},
      {"ana", "asana_reassign", {{"taskGid", "t-carla"}, {"assigneeGid", "g-carla"}}, "PUT", "/tasks/t-carla",
       R"({"data":{}})"},
      {"ana", "asana_return_done", {{"slotId", "carla-done"}, {"nowMs", kNowMs}}, "PUT", "/tasks/t-done",
       R"({"data":{}})"},
      {"ana", "asana_account", json::object(), "GET", "/users/me",
       R"({"data":{"gid":"1","name":"Ana","workspaces":[{"gid":"w","name":"Team"}]}})"},
      {"ana", "asana_users", {{"workspaceGid", "w"}}, "GET", "/users",
       R"({"data":[{"gid":"g-nia","name":"Nia"}],"next_page":null})"},
      {"ana", "asana_connect", {{"token", "new-team-token"}}, "GET", "/users/me",
       R"({"data":{"gid":"1","name":"Ana Again","workspaces":[]}})"},
  };
  for (const Allowed& a : allowed) {
    SCOPED_TRACE(std::string(a.login) + " " + a.command + " " + a.args.dump());
    asana_.reply_json(a.method, a.path, 200, a.reply);
    const std::size_t before = asana_.request_count();
    const Answer answer = call(a.login, a.command, a.args);
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body.contains("ok")) << answer.body.dump();
    const std::vector<tidemarrow::testing::LoggedRequest> sent = asana_.requests();
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back().method, a.method);
    EXPECT_EQ(sent.back().path, std::string("/api/1.0") + a.path);
  }
  // The new token is the team's now.
  EXPECT_EQ(call("bruno", "asana_status", json::object()).body,
            ok({{"connected", true}, {"userName", "Ana Again"}}));
}

TEST_F(ServerAsanaRightsTest, AnyPageReimportsThePeopleAlreadyLinkedOnlyTheGeneralAdminAddsNewOnes) {
  struct Import {
    const char* login;
    json people;
    const char* listed;
  };
  const std::vector<Import> imports = {
      // Bruno's auto-sync: the linked people of his timeline, himself.
      {"bruno", {{{"gid", "g-bruno"}, {"name", "Bruno"}}}, R"({"gid":"t-bruno","name":"Mine"})"},
      {"carla", {{{"gid", "g-carla"}, {"name", "Carla"}}, {{"gid", "g-ana"}, {"name", "Ana"}}}, ""},
      {"ana", {{{"gid", "g-nia"}, {"name", "Nia"}}}, R"({"gid":"t-nia","name":"Nia's first"})"},
  };
  for (const Import& i : imports) {
    SCOPED_TRACE(std::string(i.login) + " " + i.people.dump());
    for (std::size_t n = 0; n < i.people.size(); ++n) {
      asana_.reply_json("GET", "/tasks", 200, std::string(R"({"data":[)") + i.listed + R"(],"next_page":null})");
      asana_.reply_json("GET", "/tasks", 200, std::string(R"({"data":[)") + i.listed + R"(],"next_page":null})");
    }
    const std::size_t before = asana_.request_count();
    const Answer a = call(i.login, "asana_import", {{"workspaceGid", "w"}, {"people", i.people}, {"nowMs", kNowMs}});
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(a.body.contains("ok")) << a.body.dump();
    EXPECT_GT(asana_.request_count(), before);
  }
  // Nia joined through the general admin's import.
  db::DbState::Lock held = core_->db().lock();
  Result<std::int64_t> nia = held.conn().query_one("SELECT COUNT(*) FROM assignees WHERE asana_gid = 'g-nia'",
                                                   [](const db::Statement& row) { return row.integer(0); });
  ASSERT_TRUE(nia.ok()) << nia.error_text();
  EXPECT_EQ(nia.value(), 1);
}

}  // namespace
}  // namespace tidemarrow::server::testing
