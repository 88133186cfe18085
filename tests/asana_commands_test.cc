// The Asana commands through the dispatcher, against the fake server: who
// may call them, what they answer, and what the stored connection becomes.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "asana/asana_state.hh"
#include "asana/token_file.hh"
#include "asana_test_support.hh"
#include "app/commands/register_all.hh"
#include "app/dispatch/dispatcher.hh"
#include "support/app_fixture.hh"
#include "support/temp_dir.hh"

namespace tidemarrow {
namespace {

using nlohmann::json;

// Calls the Asana commands by name with JSON arguments and a session, as the dispatcher would get
// them, and checks the answer, the requests sent and the stored token. The constructor registers
// the commands with the fake connection, puts the shared AsanaState among the managed states, and
// then builds the dispatcher over both. Tests hold the same state object as the commands, so they
// can look at the token file directly. Server replies are queued before the command that consumes
// them.
class AsanaCommandsTest : public ::testing::Test {
 protected:
  AsanaCommandsTest() {
    commands::CommandOptions options;
    options.asana.connection = testing::fake_connection(server_, waits_);
    commands::register_all_commands(registry_, options);
    state_ = std::make_shared<AsanaState>(dir_ / "asana.json");
    states_.manage(state_);
    dispatcher_ = std::make_unique<dispatch::Dispatcher>(registry_, states_, 2);
  }

  dispatch::Reply call(const std::string& name, const std::string& args = "", const std::string& viewer = "assignee-1",
                       dispatch::SessionOrigin origin = dispatch::SessionOrigin::LocalAccount) {
    dispatch::Context ctx;
    ctx.session = dispatch::Session::of(viewer, origin);
    return dispatcher_->call_and_wait(name, dispatch::Arguments::from_text(args), ctx);
  }
  json ok(const std::string& name, const std::string& args = "") {
    dispatch::Reply reply = call(name, args);
    EXPECT_TRUE(reply.ok()) << name << ": " << (reply.ok() ? "" : reply.error_text());
    // A null here can also be a real answer, as for asana_comment, so it is the expectation above
    // that reports a failure.
    return reply.ok() ? json::parse(reply->text) : json();
  }
  // An unexpected success is recorded and gives an empty text. Callers may ignore the result when
  // only the failure matters.
  std::string error(const std::string& name, const std::string& args = "", const std::string& viewer = "assignee-1") {
    dispatch::Reply reply = call(name, args, viewer);
    EXPECT_FALSE(reply.ok()) << name;
    return reply.ok() ? "" : reply.error_text();
  }
  // Built over the state the commands use, so a check sees what the last command stored.
  asana::TokenVault vault() const { return asana::TokenVault(*state_, asana::Keyring::None); }
  // The reply has to be queued first, because asana_connect asks for /users/me with the new token
  // before it stores anything.
  void connect() {
    server_.reply_json("GET", "/users/me", 200, R"({"data":{"name":"Ana","workspaces":[{"gid":"1","name":"Team"}]}})");
    ok("asana_connect", R"({"token":"  1/tok  "})");
  }

  testing::TempDir dir_;
  testing::FakeAsanaServer server_;
  testing::RecordedWaits waits_;
  dispatch::Registry registry_;
  dispatch::ManagedStates states_;
  std::shared_ptr<AsanaState> state_;
  // Declared last and so destroyed first, while the registry and states it was given still exist.
  std::unique_ptr<dispatch::Dispatcher> dispatcher_;
};

// Nothing is connected here either, yet the answer is "Not signed in": the session is checked
// before the connection and before any request.
TEST_F(AsanaCommandsTest, NobodySignedInGetsNothing) {
  for (const char* name : {"asana_status", "asana_account"}) EXPECT_EQ(error(name, "", ""), "Not signed in");
  EXPECT_EQ(error("asana_connect", R"({"token":"x"})", ""), "Not signed in");
  EXPECT_EQ(error("asana_users", R"({"workspaceGid":"1"})", ""), "Not signed in");
  EXPECT_EQ(error("asana_comment", R"({"taskGid":"1","text":"x"})", ""), "Not signed in");
  EXPECT_EQ(error("asana_reassign", R"({"taskGid":"1","assigneeGid":"2"})", ""), "Not signed in");
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(AsanaCommandsTest, WithoutAConnectionEveryCommandSaysSoAndSendsNothing) {
  // Status is the exception: being unconnected is an ordinary answer for it, with a null name, not
  // an error.
  EXPECT_EQ(ok("asana_status"), json::parse(R"({"connected":false,"userName":null})"));
  EXPECT_EQ(error("asana_account"), "Not connected to Asana");
  EXPECT_EQ(error("asana_users", R"({"workspaceGid":"1"})"), "Not connected to Asana");
  EXPECT_EQ(error("asana_comment", R"({"taskGid":"1","text":"x"})"), "Not connected to Asana");
  EXPECT_EQ(error("asana_reassign", R"({"taskGid":"1","assigneeGid":"2"})"), "Not connected to Asana");
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(AsanaCommandsTest, ConnectingProvesTheTokenThenKeepsItSealed) {
  // Blank text is caught after trimming and without a request. A missing key fails earlier, while
  // the arguments are read, and has a different text.
  EXPECT_EQ(error("asana_connect", R"({"token":" \n "})"), "Paste your Asana personal access token");
  EXPECT_EQ(error("asana_connect", "{}"),
            "invalid args `token` for command `asana_connect`: command asana_connect missing required key token");

  server_.reply_json("GET", "/users/me", 401, "");
  EXPECT_EQ(error("asana_connect", R"({"token":"bad"})"),
            "Asana did not accept this token. Create a new one and try again.");
  // The token is written only after Asana has accepted it, so a refused first attempt leaves no
  // file.
  EXPECT_FALSE(std::filesystem::exists(state_->token_path()));

  server_.reply_json("GET", "/users/me", 200, R"({"data":{"name":"Ana","workspaces":[{"gid":"1","name":"Team"}]}})");
  EXPECT_EQ(ok("asana_connect", R"({"token":"  1/tok  "})"),
            json::parse(R"({"userName":"Ana","workspaces":[{"gid":"1","name":"Team"}]})"));
  // The blanks around the token are gone both from the header and from the stored value.
  EXPECT_EQ(server_.requests().back().header("Authorization"), "Bearer 1/tok");
  EXPECT_EQ(asana::asana_token(vault()).value(), "1/tok");
  EXPECT_EQ(ok("asana_status"), json::parse(R"({"connected":true,"userName":"Ana"})"));

  // A rejected token later leaves the stored connection as it was.
  server_.reply_json("GET", "/users/me", 401, "");
  // The helper still expects this call to fail, though its text is not compared.
  error("asana_connect", R"({"token":"2/bad"})");
  EXPECT_EQ(asana::asana_token(vault()).value(), "1/tok");
}

TEST_F(AsanaCommandsTest, ALegacyPlainTokenWorksAndIsSealedAtTheNextConnect) {
  {
    FILE* f = std::fopen(state_->token_path().c_str(), "w");
    // Written straight to the token path as readable JSON, bypassing asana_connect.
    std::fputs(R"({"token":"0/legacy","userName":"Old"})", f);
    std::fclose(f);
  }
  EXPECT_EQ(ok("asana_status"), json::parse(R"({"connected":true,"userName":"Old"})"));
  server_.reply_json("GET", "/users/me", 200, R"({"data":{"name":"Ana"}})");
  // Status took "Old" from the file, whereas account asks Asana and gets the current name.
  // Workspaces absent from the reply become an empty list.
  EXPECT_EQ(ok("asana_account"), json::parse(R"({"userName":"Ana","workspaces":[]})"));
  EXPECT_EQ(server_.requests().back().header("Authorization"), "Bearer 0/legacy");

  server_.reply_json("GET", "/users/me", 200, R"({"data":{"name":"Ana"}})");
  ok("asana_connect", R"({"token":"0/legacy"})");
  // Both checks are needed: the raw file no longer shows the token, and the vault can still
  // recover it.
  EXPECT_EQ(testing::read_text_file(state_->token_path()).find("legacy"), std::string::npos);
  EXPECT_EQ(asana::asana_token(vault()).value(), "0/legacy");
}

TEST_F(AsanaCommandsTest, UsersCommentsAndReassignmentsReachAsana) {
  connect();
  server_.reply_json("GET", "/users", 200, R"({"data":[{"gid":"2","name":"bo"},{"gid":"1","name":"Al","email":"a@x"}]})");
  // The server sent gid 2 first, so the list is put in order before it is returned. Missing email
  // and photo fields become empty strings, not nulls.
  EXPECT_EQ(ok("asana_users", R"({"workspaceGid":"9"})"),
            json::parse(R"([{"gid":"1","name":"Al","email":"a@x","photoUrl":""},{"gid":"2","name":"bo","email":"","photoUrl":""}])"));

  server_.reply_json("POST", "/tasks/5/stories", 201, "{}");
  // The command answers null whatever the reply holds. The JSON escape is decoded on the way in,
  // and é is sent on as the plain UTF-8 bytes C3 A9.
  EXPECT_EQ(ok("asana_comment", R"({"taskGid":"5","text":"Done \u00e9"})"), json(nullptr));
  EXPECT_EQ(server_.requests().back().body, "{\"data\":{\"text\":\"Done \xC3\xA9\"}}");

  server_.reply_json("PUT", "/tasks/5", 200, "{}");
  EXPECT_EQ(ok("asana_reassign", R"({"taskGid":"5","assigneeGid":"77"})"), json(nullptr));
  EXPECT_EQ(server_.requests().back().body, R"({"data":{"assignee":"77"}})");

  // A 403 on reassigning has its own text in place of the general one about token access.
  server_.reply_json("PUT", "/tasks/6", 403, "");
  EXPECT_EQ(error("asana_reassign", R"({"taskGid":"6","assigneeGid":"77"})"),
            "This Asana account can't reassign that task.");
  // Unlike the reads, this PUT is not repeated after a 429. The error comes back at once and no
  // wait is recorded, despite the Retry-After header.
  server_.reply_json("PUT", "/tasks/6", 429, R"({"errors":[{"message":"slow"}]})", {{"Retry-After", "1"}});
  EXPECT_EQ(error("asana_reassign", R"({"taskGid":"6","assigneeGid":"77"})"), "Asana error 429: slow");
  EXPECT_TRUE(waits_.waits().empty());
}

TEST_F(AsanaCommandsTest, OverTheServiceTheRequestsOwnPersonActs) {
  connect();
  // The connection was made by assignee-1 but shows as connected for assignee-2, so it belongs to
  // the shared state and not to one person.
  dispatch::Reply status = call("asana_status", "", "assignee-2", dispatch::SessionOrigin::ServiceToken);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(json::parse(status->text)["connected"], true);
  // A service token does not stand in for a person: with an empty viewer the call is refused just
  // like a local one.
  EXPECT_EQ(call("asana_status", "", "", dispatch::SessionOrigin::ServiceToken).error_text(), "Not signed in");
}

// Uses the app's own setup instead of the fixture's hand-built state, to show that the commands
// find an AsanaState there. Login has to come first, or both calls would stop at the session
// check. With no connection stored, account ends before any request.
TEST(AsanaCommandsSetupTest, TheSetupStepRegistersTheStateTheCommandsUse) {
  testing::TestApp app;
  app.ok("auth_login", R"({"login":"ana","password":"tide-test-pass"})");
  EXPECT_EQ(app.ok("asana_status"), json::parse(R"({"connected":false,"userName":null})"));
  EXPECT_EQ(app.error("asana_account"), "Not connected to Asana");
}

}  // namespace
}  // namespace tidemarrow
