// The individual Asana requests against the fake server: the account, the
// users and their order, photos, the writes, the deleted-task batch, task
// listings, one task's state and a task's stories.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "asana/account.hh"
#include "asana/deleted_tasks.hh"
#include "asana/photo.hh"
#include "asana/task_reads.hh"
#include "asana/task_updates.hh"
#include "asana/users.hh"
#include "asana_test_support.hh"
#include "support/temp_dir.hh"

namespace tidemarrow {
namespace {

using asana::AsanaClient;
using asana::new_asana_client;
using testing::FakeAsanaServer;
using testing::FakeReply;
using testing::RecordedWaits;

// Gives each test its own scripted server and a client made from it. The client is built from the
// connection, and the connection from the server and the waits, so the declaration order below is
// also the order they need.
class AsanaRequestsTest : public ::testing::Test {
 protected:
  AsanaRequestsTest() : connection_(testing::fake_connection(server_, waits_)), client_(new_asana_client("tok", connection_)) {}

  FakeAsanaServer server_;
  RecordedWaits waits_;
  asana::AsanaConnection connection_;
  AsanaClient client_;
};

TEST_F(AsanaRequestsTest, TheAccountHasANameAndItsWorkspacesInOrder) {
  // A null user name becomes an empty text, while a workspace without a name, left out or null, is
  // shown by its gid.
  server_.reply_json("GET", "/users/me", 200,
                     R"({"data":{"name":null,"gid":"9","workspaces":[{"gid":"2","name":"Zed"},{"gid":"1"},{"gid":"3","name":null}]}})");
  Result<asana::AsanaAccount> account = asana::asana_get_me(client_);
  ASSERT_TRUE(account.ok()) << account.error_text();
  EXPECT_EQ(account->user_name, "");
  ASSERT_EQ(account->workspaces.size(), 3u);
  EXPECT_EQ(account->workspaces[0].name, "Zed");
  EXPECT_EQ(account->workspaces[1].name, "1");
  EXPECT_EQ(account->workspaces[2].name, "3");
  EXPECT_EQ(server_.requests()[0].query, "opt_fields=name%2Cworkspaces.name");

  // An answer without the workspaces key is an account with none, but an explicit null is rejected
  // below.
  server_.reply_json("GET", "/users/me", 200, R"({"data":{"name":"Ana"}})");
  account = asana::asana_get_me(client_);
  ASSERT_TRUE(account.ok());
  EXPECT_TRUE(account->workspaces.empty());

  server_.reply_json("GET", "/users/me", 200, R"({"data":{"name":"Ana","workspaces":null}})");
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // parser's own wording open.
  EXPECT_EQ(asana::asana_get_me(client_).error_text().rfind("Unexpected answer from Asana: ", 0), 0u);
}

TEST(AsanaUserOrderTest, NamesSortByTheirLowerCaseBytesAndKeepAsanasOrderOnTies) {
  auto names = [](std::vector<std::string> in) {
    std::vector<AsanaUser> users;
    // The gid is the position in the input, so the users stay distinct even when two names are
    // equal.
    for (std::size_t i = 0; i < in.size(); ++i) users.push_back(AsanaUser{std::to_string(i), in[i], "", ""});
    asana::sort_asana_users_by_name(users);
    std::vector<std::string> out;
    for (const AsanaUser& u : users) out.push_back(u.name);
    return out;
  };
  using V = std::vector<std::string>;
  // "Ann" and "ann" have the same key and keep the order they came in, as the swapped input below
  // shows. Both come before "Anna", which only extends them.
  EXPECT_EQ(names({"Anna", "Ann", "ann"}), (V{"Ann", "ann", "Anna"}));
  EXPECT_EQ(names({"ann", "Anna", "Ann"}), (V{"ann", "Ann", "Anna"}));
  // The small é starts with byte C3, which is above every ASCII letter, so accented initials come
  // after Z.
  EXPECT_EQ(names({"\xC3\x89mile", "Zoe"}), (V{"Zoe", "\xC3\x89mile"}));
  EXPECT_EQ(names({"Carl", "bob"}), (V{"bob", "Carl"}));
  // ΣΑΣ lower-cases to σας (final sigma), which sorts after σαρ.
  EXPECT_EQ(names({"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x81"}),
            (V{"\xCF\x83\xCE\xB1\xCF\x81", "\xCE\xA3\xCE\x91\xCE\xA3"}));

  // Past twenty users the merging sort gives the same order.
  std::vector<std::string> many;
  // Gives three keys, b0 to b2, with ten users each in mixed case, so a sort that isn't stable
  // would be likely to show.
  for (int i = 0; i < 30; ++i) many.push_back(i % 2 == 0 ? "B" + std::to_string(i % 3) : "b" + std::to_string(i % 3));
  V sorted = names(many);
  V expected = many;
  // The expected order comes from a stable sort whose key only lowers the first letter; the rest
  // of each name is a digit.
  std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    std::string la = a, lb = b;
    la[0] = 'b';
    lb[0] = 'b';
    return la < lb;
  });
  EXPECT_EQ(sorted, expected);
}

TEST_F(AsanaRequestsTest, UsersAreListedWithDefaultsAndSorted) {
  server_.reply_json("GET", "/users", 200,
                     R"({"data":[{"gid":"5","name":"zed","email":null,"photo":null},)"
                     R"({"gid":"4","photo":{"image_128x128":"https://img/4.png","image_60x60":"x"}},)"
                     R"({"gid":"3","name":"Ann","email":"a@x","photo":{}}],"next_page":null})");
  // Digits come before letters, so the user named by the gid "4" is first and "zed", sent first,
  // ends up last.
  Result<std::vector<AsanaUser>> users = asana::asana_list_users(client_, "77");
  ASSERT_TRUE(users.ok()) << users.error_text();
  ASSERT_EQ(users->size(), 3u);
  EXPECT_EQ((*users)[0].name, "4");  // keyed by its gid
  EXPECT_EQ((*users)[0].photo_url, "https://img/4.png");
  EXPECT_EQ((*users)[1].name, "Ann");
  EXPECT_EQ((*users)[1].email, "a@x");
  // A photo object without the 128 pixel image counts as no photo.
  EXPECT_EQ((*users)[1].photo_url, "");
  EXPECT_EQ((*users)[2].email, "");
  EXPECT_EQ(server_.requests()[0].query, "workspace=77&opt_fields=name%2Cemail%2Cphoto.image_128x128&limit=100");
}

TEST(AsanaPhotoTest, MediaTypesAndBase64) {
  const std::string jpeg = "image/jpeg; charset=x", upper = "IMAGE/PNG", text = "text/html", odd = "image/sv\"g",
                    svg = "image/svg+xml", bare = "image/";
  // Parameters after the semicolon are cut off and the type is lower-cased. Anything that isn't a
  // well-formed image type, such as text/html, a subtype with a quote or an empty subtype, becomes
  // image/png, and so does an absent header.
  EXPECT_EQ(asana::photo_media_type(&jpeg), "image/jpeg");
  EXPECT_EQ(asana::photo_media_type(&upper), "image/png");
  EXPECT_EQ(asana::photo_media_type(&text), "image/png");
  EXPECT_EQ(asana::photo_media_type(&odd), "image/png");
  EXPECT_EQ(asana::photo_media_type(&svg), "image/svg+xml");
  EXPECT_EQ(asana::photo_media_type(&bare), "image/png");
  EXPECT_EQ(asana::photo_media_type(nullptr), "image/png");
  EXPECT_EQ(asana::base64_encode(""), "");
  // One byte fills two characters and two bytes fill three; "=" pads the group to four.
  EXPECT_EQ(asana::base64_encode("f"), "Zg==");
  EXPECT_EQ(asana::base64_encode("fo"), "Zm8=");
  EXPECT_EQ(asana::base64_encode("foobar"), "Zm9vYmFy");
}

// The image is "downloaded" from the fake server itself over TLS, which
// the photo rule asks for.
class AsanaPhotoDownloadTest : public ::testing::Test {
 protected:
  // The certificate files have to be there before the server is made from them, which is why the
  // server is held by pointer and created here.
  AsanaPhotoDownloadTest() {
    EXPECT_TRUE(testing::write_self_signed_certificate(dir_.path() / "cert.pem", dir_.path() / "key.pem"));
    server_ = std::make_unique<FakeAsanaServer>(dir_.path() / "cert.pem", dir_.path() / "key.pem");
    connection_ = testing::fake_connection(*server_, waits_);
    // The certificate signs itself, so the client accepts the server only when it is named as a
    // trusted authority.
    connection_.http.extra_ca_file = (dir_.path() / "cert.pem").string();
  }
  // Queues one profile reply that names the image address. The address goes into the JSON
  // unescaped, so it must hold no quotes or backslashes.
  void photo_at(const std::string& address) {
    server_->reply_json("GET", "/users/42", 200,
                        R"({"data":{"gid":"42","photo":{"image_128x128":")" + address + R"("}}})");
  }
  // Returns the finished data URL, or an empty text for any failure: the photo read has no error
  // to report.
  std::string fetch() {
    AsanaClient client = new_asana_client("tok", connection_);
    return asana::asana_fetch_photo(client, "42");
  }

  // Declared first and so destroyed last, which keeps the certificate files in place for as long
  // as the server lives.
  testing::TempDir dir_;
  std::unique_ptr<FakeAsanaServer> server_;
  RecordedWaits waits_;
  asana::AsanaConnection connection_;
};

TEST_F(AsanaPhotoDownloadTest, APhotoBecomesADataUrlFetchedWithoutTheToken) {
  photo_at(server_->origin() + "/img/42.jpg");
  server_->reply_raw("GET", "/img/42.jpg", FakeReply{200, "abc", {}, "image/jpeg; q=1"});
  EXPECT_EQ(fetch(), "data:image/jpeg;base64,YWJj");
  const auto logged = server_->requests();
  // The profile read comes first, then the image.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].query, "opt_fields=photo.image_128x128");
  // The image request carries no token, even though here it goes to the same host as the API.
  EXPECT_FALSE(logged[1].header("Authorization").has_value());
  EXPECT_FALSE(logged[1].header("Accept").has_value() && logged[1].header("Accept") == "application/json");
}

TEST_F(AsanaPhotoDownloadTest, TheSizeLimitHoldsWhileReading) {
  const std::string address = server_->origin() + "/img/p";
  photo_at(address);
  server_->reply_raw("GET", "/img/p", FakeReply{200, std::string(1000000, 'a'), {}, "image/png"});
  // One million bytes is still allowed. Base64 turns each started group of three into four
  // characters: 333334 groups make 1333336.
  EXPECT_EQ(fetch().size(), std::string("data:image/png;base64,").size() + 1333336);
  photo_at(address);
  // One byte more would encode to the same 1333336 characters, so it is the raw size that is
  // limited.
  server_->reply_raw("GET", "/img/p", FakeReply{200, std::string(1000001, 'a'), {}, "image/png"});
  EXPECT_EQ(fetch(), "");
  photo_at(address);
  server_->reply_raw("GET", "/img/p", FakeReply{200, "", {}, "image/png"});
  EXPECT_EQ(fetch(), "");
  photo_at(address);
  // A rate-limited image is given up at once. The Retry-After is ignored, as the empty list of
  // waits shows.
  server_->reply_raw("GET", "/img/p", FakeReply{429, "x", {{"Retry-After", "1"}}, "image/png"});
  EXPECT_EQ(fetch(), "");
  EXPECT_TRUE(waits_.waits().empty());
}

TEST_F(AsanaPhotoDownloadTest, NoDownloadWithoutAnHttpsAddress) {
  // The scheme is compared as written, so even HTTPS in capitals is refused.
  for (const std::string& address : {std::string("http://127.0.0.1/x.png"), std::string("HTTPS://x/y.png")}) {
    photo_at(address);
    EXPECT_EQ(fetch(), "");
  }
  server_->reply_json("GET", "/users/42", 200, R"({"data":{"gid":"42","photo":null}})");
  EXPECT_EQ(fetch(), "");
  server_->reply_json("GET", "/users/42", 403, "");
  EXPECT_EQ(fetch(), "");
  // Four profile reads and nothing else: none of these cases led to a download.
  EXPECT_EQ(server_->request_count(), 4u);
}

TEST_F(AsanaRequestsTest, WritesSendTheirExactBodiesOnce) {
  // The body isn't JSON and the next write gets an empty one; the status alone makes a write
  // succeed.
  server_.reply_json("PUT", "/tasks/9", 200, "whatever");
  ASSERT_TRUE(asana::asana_give_back_task(client_, "9", "77", "2026-03-04").ok());
  server_.reply_json("PUT", "/tasks/9", 201, "");
  ASSERT_TRUE(asana::asana_reassign_task(client_, "9", "78").ok());
  server_.reply_json("POST", "/tasks/9/stories", 201, "{}");
  ASSERT_TRUE(asana::asana_post_comment(client_, "9", "Line 1\n\"quoted\" \\ caf\xC3\xA9").ok());
  const auto logged = server_.requests();
  ASSERT_EQ(logged.size(), 3u);
  // Assignee, reopening and due date travel in one request, so a give-back can't be left half done
  // between several writes.
  EXPECT_EQ(logged[0].body, R"({"data":{"assignee":"77","completed":false,"due_on":"2026-03-04"}})");
  EXPECT_EQ(logged[0].header("Content-Type"), "application/json");
  EXPECT_EQ(logged[1].body, R"({"data":{"assignee":"78"}})");
  // The line break, quotes and backslash are escaped, while the é goes out as its two UTF-8 bytes.
  EXPECT_EQ(logged[2].body, "{\"data\":{\"text\":\"Line 1\\n\\\"quoted\\\" \\\\ caf\xC3\xA9\"}}");
  // An empty date is sent as an empty text and isn't dropped from the body.
  EXPECT_EQ(asana::give_back_body("1", ""), R"({"data":{"assignee":"1","completed":false,"due_on":""}})");
}

TEST_F(AsanaRequestsTest, WriteFailuresHaveTheirTextsAndAreNotRepeated) {
  // Only a 403 has a text for each kind of write. A 401 has one shared text, and other statuses
  // show the code with Asana's message, or with the raw body when it isn't JSON.
  const struct {
    int status;
    std::string body;
    std::string reassign, give_back, comment;
  } cases[] = {
      {403, "{}", "This Asana account can't reassign that task.", "This Asana account can't give back that task.",
       "This Asana token can't comment on that task."},
      {401, "", std::string(asana::kTokenRejected), std::string(asana::kTokenRejected), std::string(asana::kTokenRejected)},
      {429, R"({"errors":[{"message":"slow"}]})", "Asana error 429: slow", "Asana error 429: slow", "Asana error 429: slow"},
      {404, R"({"errors":[{"message":"gone"}]})", "Asana error 404: gone", "Asana error 404: gone", "Asana error 404: gone"},
      {500, "plain", "Asana error 500: plain", "Asana error 500: plain", "Asana error 500: plain"},
  };
  for (const auto& c : cases) {
    // Reassigning and giving back use the same method and path, so two equal replies are queued
    // for them.
    server_.reply_json("PUT", "/tasks/1", c.status, c.body, {{"Retry-After", "1"}});
    server_.reply_json("PUT", "/tasks/1", c.status, c.body, {{"Retry-After", "1"}});
    server_.reply_json("POST", "/tasks/1/stories", c.status, c.body, {{"Retry-After", "1"}});
    const std::size_t before = server_.request_count();
    EXPECT_EQ(asana::asana_reassign_task(client_, "1", "2").error_text(), c.reassign);
    EXPECT_EQ(asana::asana_give_back_task(client_, "1", "2", "2026-01-01").error_text(), c.give_back);
    EXPECT_EQ(asana::asana_post_comment(client_, "1", "hi").error_text(), c.comment);
    // One request for each write, even for a 429 with a Retry-After.
    EXPECT_EQ(server_.request_count() - before, 3u);
  }
  EXPECT_TRUE(waits_.waits().empty());
}

TEST_F(AsanaRequestsTest, DeletedTasksAreFoundInBatchesOfTen) {
  std::vector<std::string> gids;
  // 25 gids make batches of ten, ten and five.
  for (int i = 1; i <= 25; ++i) gids.push_back(std::to_string(i));
  // Chunk one: 404 for "2" only (404.0 and "404" do not count); chunk two
  // fails; chunk three lists only two results.
  server_.reply_json("POST", "/batch", 200,
                     R"({"data":[{"status_code":200},{"status_code":404},{"status_code":404.0},{"status_code":"404"},{}]})");
  // A failed batch reports none of its tasks as deleted and doesn't keep the next one from being
  // sent.
  server_.reply_json("POST", "/batch", 500, "");
  // Results belong to tasks by position: the second of this batch, which starts at 21, is 22.
  // Tasks 23 to 25 have no result and aren't taken for deleted, and neither is 21 with its 403.
  server_.reply_json("POST", "/batch", 200, R"({"data":[{"status_code":403},{"status_code":404}]})");
  EXPECT_EQ(asana::asana_find_deleted_tasks(client_, gids), (std::vector<std::string>{"2", "22"}));
  const auto logged = server_.requests();
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[2].body,
            R"({"data":{"actions":[{"method":"get","options":{"fields":["gid"]},"relative_path":"/tasks/21"},)"
            R"({"method":"get","options":{"fields":["gid"]},"relative_path":"/tasks/22"},)"
            R"({"method":"get","options":{"fields":["gid"]},"relative_path":"/tasks/23"},)"
            R"({"method":"get","options":{"fields":["gid"]},"relative_path":"/tasks/24"},)"
            R"({"method":"get","options":{"fields":["gid"]},"relative_path":"/tasks/25"}]}})");
  // Without gids there is nothing to ask, so no request is sent.
  EXPECT_TRUE(asana::asana_find_deleted_tasks(client_, {}).empty());
  EXPECT_EQ(server_.request_count(), 3u);
  // An answer whose data isn't a list finds nothing and raises no error.
  server_.reply_json("POST", "/batch", 200, R"({"data":{"status_code":404}})");
  EXPECT_TRUE(asana::asana_find_deleted_tasks(client_, {"1"}).empty());
}

TEST_F(AsanaRequestsTest, TaskListingsAskForTheirFieldsAndReadTasksWhole) {
  server_.reply_json("GET", "/tasks", 200,
                     R"({"data":[{"gid":"1","name":null,"notes":"n","memberships":[{"project":null},{"project":{"gid":"p"}},)"
                     R"({"project":{"name":"Roadmap"}}],"parent":{"gid":"x"},"extra":[1]},{"gid":"2","name":""}],"next_page":null})");
  // The first number is the workspace and the second the assignee, as the query below shows.
  Result<std::vector<asana::WireTask>> tasks = asana::asana_list_tasks(client_, "12", "34");
  ASSERT_TRUE(tasks.ok()) << tasks.error_text();
  ASSERT_EQ(tasks->size(), 2u);
  const asana::WireTask& first = (*tasks)[0];
  // A null name is read as no name, while the second task's empty name stays a name; the two are
  // told apart.
  EXPECT_FALSE(first.name.has_value());
  ASSERT_EQ(first.memberships.size(), 3u);
  // Memberships are kept even when their project is null or has no name, so the positions match
  // the answer.
  EXPECT_FALSE(first.memberships[0].project.has_value());
  EXPECT_FALSE(first.memberships[1].project->name.has_value());
  EXPECT_EQ(first.memberships[2].project->name, "Roadmap");
  // The parent is known to exist although its name wasn't sent.
  ASSERT_TRUE(first.parent.has_value());
  EXPECT_FALSE(first.parent->name.has_value());
  EXPECT_EQ((*tasks)[1].name, "");
  EXPECT_EQ(server_.requests()[0].query,
            "workspace=12&assignee=34&completed_since=now&opt_fields=name%2Cnotes%2Cdue_on%2Cdue_at%2Cpermalink_url%2C"
            "modified_at%2Cmemberships.project.name%2Cparent.name&limit=100");

  // One bad task fails the whole listing. A gid is required, memberships may not be null, a parent
  // has to be an object, and the same key may not come twice.
  for (const char* bad : {R"({"data":[{"name":"no gid"}]})", R"({"data":[{"gid":"1","memberships":null}]})",
                          R"({"data":[{"gid":"1","parent":"x"}]})", R"({"data":[{"gid":"1","name":"a","name":"b"}]})"}) {
    server_.reply_json("GET", "/tasks", 200, bad);
    EXPECT_EQ(asana::asana_list_tasks(client_, "12", "34").error_text().rfind(
                  "Unexpected answer from Asana: Failed to read JSON: ", 0),
              0u)
        << bad;
  }
}

TEST_F(AsanaRequestsTest, OpenTaskIdsKeepOrderAndDropElementsWithoutGid) {
  // A null or absent gid drops the element. The offset asks for a second page.
  server_.reply_json("GET", "/tasks", 200, R"({"data":[{"gid":"1"},{"gid":null},{}],"next_page":{"offset":"o"}})");
  // No next_page key ends the paging, just as a null one does. An empty gid is still a text and is
  // kept.
  server_.reply_json("GET", "/tasks", 200, R"({"data":[{"gid":""},{"gid":"1"}]})");
  Result<std::vector<std::string>> gids = asana::asana_list_task_gids(client_, "12", "34");
  ASSERT_TRUE(gids.ok()) << gids.error_text();
  // A gid seen on both pages stays in twice; the listing removes no duplicates.
  EXPECT_EQ(*gids, (std::vector<std::string>{"1", "", "1"}));
  const auto logged = server_.requests();
  EXPECT_EQ(logged[0].query, "workspace=12&assignee=34&completed_since=now&opt_fields=gid&limit=100");
  EXPECT_EQ(logged[1].query, "workspace=12&assignee=34&completed_since=now&opt_fields=gid&limit=100&offset=o");
}

TEST_F(AsanaRequestsTest, ATasksStateIsOneOfFourOutcomes) {
  // Queues a single answer and reads the state once, so each call below judges its own status and
  // body.
  auto state = [&](int status, const std::string& body) {
    server_.reply_json("GET", "/tasks/7", status, body);
    return asana::asana_get_task_state(client_, "7");
  };
  asana::TaskStateResult r = state(200, R"({"data":{"completed":true,"gid":"7"}})");
  // Has to stop the test on a mismatch, as std::get throws when another alternative is held.
  ASSERT_TRUE(std::holds_alternative<asana::WireTaskState>(r));
  EXPECT_TRUE(std::get<asana::WireTaskState>(r).completed);
  EXPECT_FALSE(std::get<asana::WireTaskState>(r).modified_at.has_value());
  EXPECT_EQ(server_.requests().back().query, "opt_fields=completed%2Cmodified_at%2Cassignee");

  // Without a completed field the task counts as open, and an assignee may come without a gid.
  r = state(200, R"({"data":{"assignee":{"name":"x"},"modified_at":"2026-01-01T00:00:00Z"}})");
  ASSERT_TRUE(std::holds_alternative<asana::WireTaskState>(r));
  EXPECT_FALSE(std::get<asana::WireTaskState>(r).completed);
  EXPECT_FALSE(std::get<asana::WireTaskState>(r).assignee->gid.has_value());

  // Of the failures, 404 and 403 alone have outcomes of their own.
  EXPECT_TRUE(std::holds_alternative<asana::TaskGone>(state(404, "")));
  EXPECT_TRUE(std::holds_alternative<asana::TaskNoAccess>(state(403, "")));
  // Only the status decides: words in a message do not.
  r = state(500, R"({"errors":[{"message":"no access here"}]})");
  ASSERT_TRUE(std::holds_alternative<asana::TaskStateError>(r));
  EXPECT_EQ(std::get<asana::TaskStateError>(r).text, "Asana error 500: no access here");
  r = state(401, "");
  EXPECT_EQ(std::get<asana::TaskStateError>(r).text, std::string(asana::kTokenRejected));
  // Even a 410 is an error and not a deletion, whatever its body says.
  r = state(410, "gone");
  EXPECT_EQ(std::get<asana::TaskStateError>(r).text, "Asana error 410: gone");
  // An absent completed is allowed, but a null one makes the answer unreadable.
  r = state(200, R"({"data":{"completed":null}})");
  EXPECT_EQ(std::get<asana::TaskStateError>(r).text.rfind("Unexpected answer from Asana: ", 0), 0u);
}

TEST_F(AsanaRequestsTest, StoriesArePagedAndReadWhole) {
  server_.reply_json("GET", "/tasks/5/stories", 200,
                     R"({"data":[{"gid":"s1","resource_subtype":"assigned","assignee":{}},{"gid":"s2","assignee":null}],)"
                     R"("next_page":{"offset":"n"}})");
  server_.reply_json("GET", "/tasks/5/stories", 200, R"({"data":[{"gid":"s3","created_by":{"gid":"u","x":1}}]})");
  Result<std::vector<asana::WireStory>> stories = asana::asana_list_stories(client_, "5");
  ASSERT_TRUE(stories.ok()) << stories.error_text();
  ASSERT_EQ(stories->size(), 3u);
  // An empty assignee object is still an assignee, while null is none.
  EXPECT_TRUE((*stories)[0].assignee.has_value());
  EXPECT_FALSE((*stories)[1].assignee.has_value());
  EXPECT_EQ((*stories)[2].created_by->gid, "u");
  const auto logged = server_.requests();
  // The second request repeats the whole query and adds the offset taken from the first page.
  EXPECT_EQ(logged[1].query,
            "opt_fields=resource_subtype%2Ctext%2Ccreated_at%2Ccreated_by.name%2Cassignee&limit=100&offset=n");

  // A text where the assignee object belongs fails the whole read, so no partly read history is
  // returned.
  server_.reply_json("GET", "/tasks/5/stories", 200, R"({"data":[{"gid":"s1","assignee":"x"}]})");
  EXPECT_EQ(asana::asana_list_stories(client_, "5").error_text().rfind("Unexpected answer from Asana: ", 0), 0u);
}

}  // namespace
}  // namespace tidemarrow
