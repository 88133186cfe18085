/*
 * Sends the account commands by name with JSON arguments through a fresh app for each test, and
 * compares the reply with what the command leaves behind. Three things have to stay in step: the
 * session in the users file, the core's local person and what the timeline shows. Signing in sets
 * all three, signing out clears them, and a refused command changes none of them. Claiming a
 * profile goes further and moves the signed-in account, and with it the local person, to another
 * assignee.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "auth/users_file.hh"
#include "support/app_fixture.hh"

namespace tidemarrow {
namespace {

using nlohmann::json;

// Padded and in capitals on purpose: the login is trimmed and matched without regard to case, and
// replies carry the stored spelling "Ana".
constexpr const char* kAnaLogin = R"({"login":"  ANA ","password":"tide-test-pass"})";

class AuthCommandsTest : public ::testing::Test {
 protected:
  testing::TestApp app_;
};

TEST_F(AuthCommandsTest, LoginSignsInAndTheTimelineShowsPeopleUntilLogout) {
  EXPECT_EQ(app_.ok("auth_session"), json(nullptr));
  // Signed out, the timeline still answers without an error, but with empty lists.
  EXPECT_TRUE(app_.ok("get_timeline")["assignees"].empty());

  const dispatch::Reply reply = app_.call("auth_login", kAnaLogin);
  ASSERT_TRUE(reply.ok()) << reply.error_text();
  // Compares the raw text because parsed JSON objects are equal whatever their member order, and
  // here the order is part of the check.
  EXPECT_EQ(reply.value().text,
            R"({"login":"Ana","displayName":"Ana","assigneeId":"assignee-1","avatarUrl":"/avatars/ana.jpg","showHours":false})");
  const json user = json::parse(reply.value().text);
  EXPECT_EQ(app_.core().local_person(), "assignee-1");
  EXPECT_NE(app_.users_file_text().find("\"session\": \"Ana\""), std::string::npos);
  EXPECT_EQ(app_.ok("auth_session"), user);
  EXPECT_FALSE(app_.ok("get_timeline")["assignees"].empty());

  EXPECT_EQ(app_.ok("auth_logout"), json(nullptr));
  EXPECT_EQ(app_.core().local_person(), "");
  EXPECT_EQ(app_.ok("auth_session"), json(nullptr));
  const json timeline = app_.ok("get_timeline");
  EXPECT_TRUE(timeline["assignees"].empty());
  EXPECT_TRUE(timeline["rows"].empty());
  EXPECT_TRUE(timeline["slots"].empty());
}

// The refused login names another account, so a session switched too early would show. Comparing
// the whole file also catches any other write.
TEST_F(AuthCommandsTest, AWrongPasswordLeavesTheSessionAndTheViewerAlone) {
  app_.ok("auth_login", kAnaLogin);
  const std::string before = app_.users_file_text();
  EXPECT_EQ(app_.error("auth_login", R"({"login":"Bruno","password":"nope"})"), "Wrong email or password");
  EXPECT_EQ(app_.users_file_text(), before);
  EXPECT_EQ(app_.core().local_person(), "assignee-1");
}

TEST_F(AuthCommandsTest, ArgumentsAreDecodedWithTheHandlersTexts) {
  EXPECT_EQ(app_.error("auth_login", R"({"login":"Ana"})"),
            "invalid args `password` for command `auth_login`: command auth_login missing required key password");
  // The string "true" is not converted to a boolean. The test fixes the start of the message, up
  // to where the offending value is described.
  const std::string wrong_kind = app_.error("auth_set_show_hours", R"({"value":"true"})");
  EXPECT_EQ(wrong_kind.rfind("invalid args `value` for command `auth_set_show_hours`: invalid type: ", 0), 0u)
      << wrong_kind;
  // Command names are matched with case, unlike logins.
  EXPECT_EQ(app_.error("Auth_login", kAnaLogin), "Command Auth_login not found");
}

TEST_F(AuthCommandsTest, ShowHoursNeedsASignedInAccount) {
  EXPECT_EQ(app_.error("auth_set_show_hours", R"({"value":true})"), "Not signed in");
  app_.ok("auth_login", kAnaLogin);
  EXPECT_EQ(app_.ok("auth_set_show_hours", R"({"value":true})")["showHours"], true);
  // Asking again shows that the setting was kept and not merely echoed in the reply.
  EXPECT_EQ(app_.ok("auth_session")["showHours"], true);
}

TEST_F(AuthCommandsTest, LoginAssigneesListsTheDefaultAccountsInFileOrder) {
  // The order 1, 3, 2 is that of the accounts in the file; a list sorted by id would fail.
  EXPECT_EQ(app_.ok("auth_login_assignees"), json::parse(R"(["assignee-1","assignee-3","assignee-2"])"));
}

TEST_F(AuthCommandsTest, ClaimingWithNobodySignedInFindsNoProfile) {
  // assignee-3 is a default profile and does exist. Without a session the claim is answered with
  // the same text as a missing profile.
  EXPECT_EQ(app_.error("claim_assignee", R"({"assigneeId":"assignee-3"})"), "This profile no longer exists");
}

TEST_F(AuthCommandsTest, ClaimingALinkedProfileIsRefused) {
  app_.ok("auth_login", kAnaLogin);
  // Even the account's own profile is refused, since the test for a linked login comes out true
  // for it as well.
  EXPECT_EQ(app_.error("claim_assignee", R"({"assigneeId":"assignee-1"})"), "This profile already has its own login");
}

TEST_F(AuthCommandsTest, ClaimingAnUnlinkedProfileMovesTheAccountAndTheViewer) {
  const auto users = app_.dir() / "users.json";
  UsersFile file = read_users_file(users).value();
  // Index 1 relies on the default order of Ana, Bruno, Carla. With that account gone, assignee-3
  // is free to claim.
  file.users.erase(file.users.begin() + 1);  // Bruno (assignee-3) loses his account
  ASSERT_TRUE(write_users_file(users, file).ok());
  app_.ok("auth_login", kAnaLogin);

  const json user = app_.ok("claim_assignee", R"({"assigneeId":"assignee-3"})");
  // The account keeps its login but takes the name and picture of the claimed profile.
  EXPECT_EQ(user["login"], "Ana");
  EXPECT_EQ(user["assigneeId"], "assignee-3");
  EXPECT_EQ(user["displayName"], "Bruno");
  EXPECT_EQ(user["avatarUrl"], "/avatars/bruno.jpg");
  EXPECT_EQ(app_.core().local_person(), "assignee-3");
  // Ana's account stays first in the file and now points at assignee-3, so assignee-1 drops out of
  // the list.
  EXPECT_EQ(app_.ok("auth_login_assignees"), json::parse(R"(["assignee-3","assignee-2"])"));
  // The old person keeps its row, now without an account.
  bool ana_still_there = false;
  app_.ok("auth_logout");
  // The timeline lists nobody while signed out, so another account signs in to look for the old
  // person.
  app_.ok("auth_login", R"({"login":"carla","password":"tide-test-pass"})");
  const json timeline = app_.ok("get_timeline");
  for (const json& person : timeline["assignees"]) ana_still_there |= person["id"] == "assignee-1";
  EXPECT_TRUE(ana_still_there);
}

// Over the command service every call carries its own viewer: the stored
// session and the process's signed-in person belong to the local user.
TEST_F(AuthCommandsTest, ServiceCallsActAsTheirOwnViewerOnly) {
  app_.ok("auth_login", kAnaLogin);

  auto session = app_.call_as("assignee-2", "auth_session");
  ASSERT_TRUE(session.ok());
  EXPECT_EQ(json::parse(session.value().text)["login"], "Carla");
  // An empty viewer means nobody is signed in. It does not fall back to the local user.
  EXPECT_EQ(json::parse(app_.call_as("", "auth_session").value().text), json(nullptr));

  // A service login checks the password and returns the account, but Ana has to remain the local
  // user, which the last checks of this test confirm.
  auto login = app_.call_as("", "auth_login", R"({"login":"bruno","password":"tide-test-pass"})");
  ASSERT_TRUE(login.ok()) << login.error_text();
  EXPECT_EQ(json::parse(login.value().text)["assigneeId"], "assignee-3");
  EXPECT_EQ(app_.call_as("", "auth_login", R"({"login":"bruno","password":"x"})").error_text(),
            "Wrong email or password");

  auto hours = app_.call_as("assignee-2", "auth_set_show_hours", R"({"value":true})");
  ASSERT_TRUE(hours.ok()) << hours.error_text();
  EXPECT_EQ(json::parse(hours.value().text)["login"], "Carla");
  // The setting went to Carla's account, so Ana's is still off.
  EXPECT_EQ(app_.ok("auth_session")["showHours"], false);

  ASSERT_TRUE(app_.call_as("assignee-2", "auth_logout").ok());
  EXPECT_EQ(app_.ok("auth_session")["login"], "Ana");
  EXPECT_EQ(app_.core().local_person(), "assignee-1");
  EXPECT_NE(app_.users_file_text().find("\"session\": \"Ana\""), std::string::npos);
}

TEST_F(AuthCommandsTest, TheSessionSurvivesARestart) {
  app_.ok("auth_login", R"({"login":"Bruno","password":"tide-test-pass"})");
  // The new process has nothing but the users file to tell it who was signed in.
  app_.restart();
  EXPECT_EQ(app_.core().local_person(), "assignee-3");
  EXPECT_EQ(app_.ok("auth_session")["login"], "Bruno");
}

}  // namespace
}  // namespace tidemarrow
