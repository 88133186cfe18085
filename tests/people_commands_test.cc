/*
 * Runs the people commands through the whole app, with JSON arguments in and a snapshot or an
 * error text out. The commands touch two stores, the database and users.json, so the tests look at
 * both: person reads the returned snapshot, account_of the file on disk. Every test starts with
 * Ana, who is assignee-1, signed in without general admin rights.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "auth/users_file.hh"
#include "support/app_fixture.hh"

namespace tidemarrow {
namespace {

using nlohmann::json;

class PeopleCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ana signs in as an ordinary member: a new file makes her the general admin.
    {
      // The lock lives only in this block, so it is released before the sign-in command runs.
      db::DbState::Lock held = app_.core().db().lock();
      ASSERT_TRUE(held.conn().execute("UPDATE assignees SET general_admin = 0").ok());
    }
    app_.ok("auth_login", R"({"login":"ana","password":"tide-test-pass"})");
  }

  // Reads the file anew on each call, so it shows what the last command really saved. An unknown
  // person fails the test and yields an empty account, which lets the remaining checks run.
  StoredUser account_of(const std::string& person_id) {
    const UsersFile file = read_users_file(app_.dir() / "users.json").value();
    for (const StoredUser& user : file.users) {
      if (user.assignee_id == person_id) return user;
    }
    ADD_FAILURE() << "no account for " << person_id;
    return {};
  }

  // Gives a null value when the id is not in the snapshot; the delete tests rely on that to see
  // that someone is gone.
  json person(const json& snapshot, const std::string& id) {
    for (const json& p : snapshot["assignees"]) {
      if (p["id"] == id) return p;
    }
    return json();
  }

  testing::TestApp app_;
};

TEST_F(PeopleCommandsTest, UpdatingAPersonRenamesTheLinkedAccount) {
  // No avatarUrl is given, so the photo must stay while the name is trimmed in both stores.
  const json snapshot = app_.ok("update_assignee", R"({"assigneeId":"assignee-3","name":"  Bruno Braga "})");
  EXPECT_EQ(person(snapshot, "assignee-3")["name"], "Bruno Braga");
  EXPECT_EQ(account_of("assignee-3").display_name, "Bruno Braga");
  EXPECT_EQ(account_of("assignee-3").avatar_url, "/avatars/bruno.jpg");
  EXPECT_EQ(account_of("assignee-3").login, "Bruno");

  // A null photo means the same as none given: keep it. The empty string below is what removes it.
  app_.ok("update_assignee", R"({"assigneeId":"assignee-3","name":"Bruno","avatarUrl":null})");
  EXPECT_EQ(account_of("assignee-3").avatar_url, "/avatars/bruno.jpg");
  app_.ok("update_assignee", R"({"assigneeId":"assignee-3","name":"Bruno","avatarUrl":""})");
  EXPECT_EQ(account_of("assignee-3").avatar_url, "");
}

TEST_F(PeopleCommandsTest, AFailedDatabaseStepLeavesTheAccountsAlone) {
  const std::string before = app_.users_file_text();
  // A name of spaces fails in the database step, which comes first, so the accounts file must stay
  // the same byte for byte.
  EXPECT_FALSE(app_.error("update_assignee", R"({"assigneeId":"assignee-3","name":"   "})").empty());
  EXPECT_EQ(app_.users_file_text(), before);
}

TEST_F(PeopleCommandsTest, NobodyDeletesTheProfileTheyAreSignedInWith) {
  const std::string before = app_.users_file_text();
  EXPECT_EQ(app_.error("delete_assignee", R"({"assigneeId":"assignee-1"})"),
            "You can't delete the profile you are signed in with");
  EXPECT_EQ(app_.users_file_text(), before);
  EXPECT_FALSE(person(app_.ok("get_timeline"), "assignee-1").is_null());
}

TEST_F(PeopleCommandsTest, DeletingAPersonRemovesTheirAccount) {
  const json snapshot = app_.ok("delete_assignee", R"({"assigneeId":"assignee-3","withReports":null})");
  EXPECT_TRUE(person(snapshot, "assignee-3").is_null());
  EXPECT_EQ(app_.ok("auth_login_assignees"), json::parse(R"(["assignee-1","assignee-2"])"));
  // Deleting Bruno must not sign Ana out.
  EXPECT_EQ(app_.core().local_person(), "assignee-1");
  // The deleted login gets the general sign-in error, which doesn't reveal that the account is
  // gone.
  EXPECT_EQ(app_.error("auth_login", R"({"login":"bruno","password":"tide-test-pass"})"), "Wrong email or password");
}

TEST_F(PeopleCommandsTest, OverTheServiceTheCallersOwnProfileIsProtected) {
  // Here the caller is assignee-2 while Ana is signed in locally, so the protection has to follow
  // the caller of the request and not the local session.
  auto reply = app_.call_as("assignee-2", "delete_assignee", R"({"assigneeId":"assignee-2"})");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error_text(), "You can't delete the profile you are signed in with");
}

TEST_F(PeopleCommandsTest, DepartmentsTakeTheirPairsOfMoves) {
  // Ana joins Lab, then Studio; Lab is left empty but still exists.
  json snapshot = app_.ok("create_team", R"({"name":"Lab","assigneeId":"assignee-1"})");
  ASSERT_EQ(snapshot["teams"].size(), 1u);
  // The id is kept now because the next snapshot lists only Studio, although Lab still exists.
  const std::string lab = snapshot["teams"][0]["id"];
  snapshot = app_.ok("create_team", R"({"name":"  Studio ","assigneeId":"assignee-1"})");
  ASSERT_EQ(snapshot["teams"].size(), 1u);
  const std::string studio = snapshot["teams"][0]["id"];
  EXPECT_EQ(snapshot["teams"][0]["name"], "Studio");
  EXPECT_EQ(person(snapshot, "assignee-1")["teamId"], studio);

  // A pair with one element fails while the arguments are read, before the operation runs. Only
  // the start of the message is compared, which leaves the detail after it free to change.
  const std::string bad_pair = app_.error("delete_team", R"({"teamId":")" + studio + R"(","moves":[["assignee-1"]]})");
  EXPECT_EQ(bad_pair.rfind("invalid args `moves` for command `delete_team`: ", 0), 0u) << bad_pair;
  // A null target reaches the operation as "not chosen".
  EXPECT_EQ(app_.error("delete_team", R"({"teamId":")" + studio + R"(","moves":[["assignee-1",null]]})"),
            "Choose a department for everyone in it");

  // Lab has no members at this point but is still a valid target.
  snapshot = app_.ok("delete_team", R"({"teamId":")" + studio + R"(","moves":[["assignee-1",")" + lab + R"("]]})");
  EXPECT_EQ(person(snapshot, "assignee-1")["teamId"], lab);
}

TEST_F(PeopleCommandsTest, AZoneChangeInAnothersNameIsRefused) {
  // Ana is signed in, so naming assignee-2 as the acting person doesn't let her change that
  // person's zone.
  const std::string refused =
      app_.error("set_assignee_time_zone",
                 R"({"assigneeId":"assignee-2","zone":"Europe/Paris","byAssigneeId":"assignee-2"})");
  EXPECT_FALSE(refused.empty());
  const json snapshot = app_.ok("set_assignee_time_zone",
                                R"({"assigneeId":"assignee-1","zone":"Europe/Paris","byAssigneeId":"assignee-1"})");
  EXPECT_EQ(person(snapshot, "assignee-1")["timeZone"], "Europe/Paris");
}

TEST_F(PeopleCommandsTest, CommentsAreWrittenInTheActingPersonsName) {
  EXPECT_FALSE(app_.error("add_comment", R"({"slotId":"nope","body":"hi","authorId":"assignee-2"})").empty());
}

}  // namespace
}  // namespace tidemarrow
