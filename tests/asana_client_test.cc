// The REST exchange against a fake Asana on loopback: paging, the wait
// after a 429, the error texts, redirects, TLS, and the token kept out of
// every error text and away from redirect targets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asana/asana_client.hh"
#include "asana/users.hh"
#include "asana_test_support.hh"
#include "support/temp_dir.hh"

namespace tidemarrow {
namespace {

using asana::AsanaClient;
using asana::Envelope;
using asana::new_asana_client;
using asana::Page;
using asana::WireMe;
using asana::WireUser;
using testing::FakeAsanaServer;
using testing::RecordedWaits;

// Runs the client over real loopback connections and checks both sides of each exchange. A test
// queues replies by method and path, which are served in order, then calls asana_get,
// asana_get_pages or asana_list_users. It then compares the result or error text with the requests
// the server logged and the waits that were recorded. Replies must be queued before the call that
// uses them. Address building and the rule for permitted addresses are tested alone, without a
// server.
constexpr const char* kToken = "1/secret-token-4711";

class AsanaClientTest : public ::testing::Test {
 protected:
  AsanaClientTest() : connection_(testing::fake_connection(server_, waits_)) {}
  AsanaClient client() { return new_asana_client(kToken, connection_); }

  // connection_ is built from the other two, and members are initialised in the order they are
  // declared, so it has to stay last.
  FakeAsanaServer server_;
  RecordedWaits waits_;
  asana::AsanaConnection connection_;
};

TEST(AsanaAddressTest, QueryPairsAreFormEncodedAndGidsStayOneSegment) {
  // In a query a space becomes "+" and "~" is escaped, while "*" is kept. The é goes out as its
  // two UTF-8 bytes, C3 and A9.
  EXPECT_EQ(asana::form_encode("name,notes a*b-c._~é"), "name%2Cnotes+a*b-c._%7E%C3%A9");
  EXPECT_EQ(asana::path_segment("1234"), "1234");
  // Path segments follow another rule than queries: here "~" stays as it is.
  EXPECT_EQ(asana::path_segment("1.5_a-b~"), "1.5_a-b~");
  EXPECT_EQ(asana::path_segment("a/b?c"), "a%2Fb%3Fc");
  // A segment made only of one or two dots would be resolved as a path step, so its dots are
  // escaped; dots inside a longer gid are left alone.
  EXPECT_EQ(asana::path_segment("."), "%2E");
  EXPECT_EQ(asana::path_segment(".."), "%2E%2E");
  EXPECT_EQ(asana::asana_address("https://h/api/1.0", "/tasks", {{"workspace", "12"}, {"opt_fields", "a,b"}}),
            "https://h/api/1.0/tasks?workspace=12&opt_fields=a%2Cb");
  // Without pairs there is no trailing "?".
  EXPECT_EQ(asana::asana_address("https://h/api/1.0", "/users/me", {}), "https://h/api/1.0/users/me");
}

TEST(AsanaAddressTest, OnlyHttpsOrLoopbackHttpIsFetched) {
  EXPECT_TRUE(asana::is_allowed_address("https://app.asana.com/api/1.0/users/me"));
  EXPECT_TRUE(asana::is_allowed_address("http://127.0.0.1:8080/x"));
  EXPECT_TRUE(asana::is_allowed_address("http://localhost/x"));
  EXPECT_TRUE(asana::is_allowed_address("http://[::1]:9/x"));
  EXPECT_FALSE(asana::is_allowed_address("http://app.asana.com/x"));
  // The host has to match as a whole. A check on the start of the text would take this name for
  // loopback and let the token travel unencrypted.
  EXPECT_FALSE(asana::is_allowed_address("http://127.0.0.1.example.com/x"));
  // Loopback excuses plain http only, not other schemes.
  EXPECT_FALSE(asana::is_allowed_address("ftp://127.0.0.1/x"));
  EXPECT_FALSE(asana::is_allowed_address("file:///etc/passwd"));
}

TEST_F(AsanaClientTest, EveryRequestCarriesTheTrimmedTokenAndAcceptsJson) {
  server_.reply_json("GET", "/users/me", 200, R"({"data":{"name":"Ana"}})");
  // The blanks and line ends around the token have to go before it becomes a header value, because
  // a line break would end the header early.
  AsanaClient c = new_asana_client("  \n" + std::string(kToken) + "\t\r\n", connection_);
  ASSERT_TRUE((asana::asana_get<Envelope<WireMe>>(c, "/users/me", {}).ok()));
  const auto logged = server_.requests();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].header("Authorization"), "Bearer " + std::string(kToken));
  EXPECT_EQ(logged[0].header("Accept"), "application/json");
}

TEST_F(AsanaClientTest, PagingFollowsTheOffsetAndRepeatsTheQuery) {
  // The next page is asked for by offset alone: the "path" given here is ignored, and the second
  // request goes to /users again.
  server_.reply_json("GET", "/users", 200,
                     R"({"data":[{"gid":"1","name":"bob"},{"gid":"2","name":"Carl"}],"next_page":{"offset":"eyJ a,b","path":"/x"}})");
  server_.reply_json("GET", "/users", 200, R"({"data":[{"gid":"3","name":"Ann"}],"next_page":null})");
  AsanaClient c = client();
  Result<std::vector<WireUser>> users = asana::asana_get_pages<WireUser>(c, "/users", {{"workspace", "12"}});
  ASSERT_TRUE(users.ok()) << users.error_text();
  ASSERT_EQ(users->size(), 3u);
  EXPECT_EQ((*users)[0].gid, "1");
  EXPECT_EQ((*users)[2].gid, "3");
  const auto logged = server_.requests();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].query, "workspace=12&limit=100");
  // The caller's pairs and the limit are sent again with each page, and the offset is added last,
  // form encoded: "eyJ a,b" becomes "eyJ+a%2Cb".
  EXPECT_EQ(logged[1].query, "workspace=12&limit=100&offset=eyJ+a%2Cb");
}

TEST_F(AsanaClientTest, AnEmptyOffsetEndsTheListing) {
  // An empty offset means the same as a null next_page. Taken as a real offset, it would cause a
  // second request, which the count below rules out.
  server_.reply_json("GET", "/users", 200, R"({"data":[{"gid":"1"}],"next_page":{"offset":""}})");
  AsanaClient c = client();
  Result<std::vector<WireUser>> users = asana::asana_get_pages<WireUser>(c, "/users", {});
  ASSERT_TRUE(users.ok());
  EXPECT_EQ(users->size(), 1u);
  EXPECT_EQ(server_.request_count(), 1u);
}

// The user read from the first page is dropped when the second fails, so a caller can't mistake a
// cut-off list for a full one. The text is the fixed one for a 401, not the server's "bad token".
TEST_F(AsanaClientTest, AFailedSecondPageGivesItsTextAndNoPartialList) {
  server_.reply_json("GET", "/users", 200, R"({"data":[{"gid":"1"}],"next_page":{"offset":"p2"}})");
  server_.reply_json("GET", "/users", 401, R"({"errors":[{"message":"bad token"}]})");
  AsanaClient c = client();
  Result<std::vector<AsanaUser>> users = asana::asana_list_users(c, "12");
  ASSERT_FALSE(users.ok());
  EXPECT_EQ(users.error_text(), "Asana did not accept this token. Create a new one and try again.");
}

TEST_F(AsanaClientTest, RetryAfterDecidesTheWait) {
  const struct {
    std::optional<std::string> header;
    long long wait;
  } cases[] = {
      {"5", 5}, {"+7", 7}, {"0", 0}, {"120", 60}, {" 9 ", 9}, {"-3", 10}, {"1.5", 10},
      {"Wed, 21 Oct 2026 07:28:00 GMT", 10}, {"", 10}, {"+", 10}, {"99999999999999999999999", 10}, {std::nullopt, 10},
  };
  for (const auto& c : cases) {
    // Each case has its own server and wait record, so the counts below start from zero.
    FakeAsanaServer server;
    RecordedWaits waits;
    asana::AsanaConnection connection = testing::fake_connection(server, waits);
    std::vector<std::pair<std::string, std::string>> headers;
    if (c.header) headers.emplace_back("Retry-After", *c.header);
    server.reply_json("GET", "/users/me", 429, R"({"errors":[{"message":"slow"}]})", headers);
    // An empty data object is enough for success; the name may be missing.
    server.reply_json("GET", "/users/me", 200, R"({"data":{}})");
    AsanaClient client = new_asana_client(kToken, connection);
    ASSERT_TRUE((asana::asana_get<Envelope<WireMe>>(client, "/users/me", {}).ok())) << c.header.value_or("(none)");
    EXPECT_EQ(waits.waits(), std::vector<long long>{c.wait}) << c.header.value_or("(none)");
    EXPECT_EQ(server.request_count(), 2u);
  }
}

// The first five answers each lead to a wait and another try. The sixth ends the call at once, so
// there are six requests but five waits, and the text quotes the last message, number 5 when
// counting from 0.
TEST_F(AsanaClientTest, SixRateLimitedAnswersEndInTheStatusText) {
  for (int i = 0; i < 6; ++i) {
    server_.reply_json("GET", "/users/me", 429, R"({"errors":[{"message":"Rate limit )" + std::to_string(i) + R"("}]})",
                       {{"Retry-After", "1"}});
  }
  AsanaClient c = client();
  auto me = asana::asana_get<Envelope<WireMe>>(c, "/users/me", {});
  ASSERT_FALSE(me.ok());
  EXPECT_EQ(me.error_text(), "Asana error 429: Rate limit 5");
  EXPECT_EQ(server_.request_count(), 6u);
  EXPECT_EQ(waits_.waits().size(), 5u);
}

TEST_F(AsanaClientTest, ErrorStatusesHaveTheirTexts) {
  // One byte more than 10 MiB. A body of this size is left out of the error text, while the short
  // "not here" below is quoted whole.
  const std::string big(10u * 1024u * 1024u + 1u, 'x');
  const struct {
    int status;
    std::string body;
    std::string text;
  } cases[] = {
      {500, R"({"errors":[{"message":"Boom"}]})", "Asana error 500: Boom"},
      {404, "not here", "Asana error 404: not here"},
      {400, R"({"errors":[]})", R"(Asana error 400: {"errors":[]})"},
      {400, R"({"errors":[{"message":""}]})", "Asana error 400: "},
      {502, big, "Asana error 502: "},
      {401, R"({"errors":[{"message":"ignored"}]})", "Asana did not accept this token. Create a new one and try again."},
      {403, "anything", "This Asana token has no access to that data."},
      {200, "not json", ""},
      {200, "", ""},
      {200, R"({"other":1})", ""},
  };
  for (const auto& c : cases) {
    server_.reply_json("GET", "/users/me", c.status, c.body);
    // The local variable hides the fixture's method of the same name, so this-> is needed to reach
    // it.
    AsanaClient client = this->client();
    auto me = asana::asana_get<Envelope<WireMe>>(client, "/users/me", {});
    ASSERT_FALSE(me.ok()) << c.status;
    if (c.status == 200) {
      // rfind with position 0 tests only the start of the text, as the rest is the JSON reader's
      // own wording.
      EXPECT_EQ(me.error_text().rfind("Unexpected answer from Asana: Failed to read JSON: ", 0), 0u) << me.error_text();
    } else {
      EXPECT_EQ(me.error_text(), c.text);
    }
  }
}

TEST_F(AsanaClientTest, ARedirectIsFollowedWithoutTheToken) {
  // The target is the same server, so the token is dropped on any redirect followed here, not just
  // on one to another host.
  server_.redirect("GET", "/users/me", server_.origin() + "/api/1.0/moved/me", 307);
  server_.reply_json("GET", "/moved/me", 200, R"({"data":{"name":"Ana"}})");
  AsanaClient c = client();
  auto me = asana::asana_get<Envelope<WireMe>>(c, "/users/me", {});
  ASSERT_TRUE(me.ok()) << me.error_text();
  EXPECT_EQ(me->data.name, "Ana");
  const auto logged = server_.requests();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_TRUE(logged[0].header("Authorization").has_value());
  EXPECT_FALSE(logged[1].header("Authorization").has_value());
  EXPECT_EQ(logged[1].path, "/api/1.0/moved/me");
}

TEST_F(AsanaClientTest, RedirectsAreLimitedAndStayOnHttps) {
  // Five redirects are followed and the sixth answer is one too many, hence six requests. The
  // target is given without a host and is resolved against the current address.
  for (int i = 0; i < 6; ++i) server_.redirect("GET", "/loop", "/api/1.0/loop");
  AsanaClient c = client();
  auto looped = asana::asana_get<Envelope<WireMe>>(c, "/loop", {});
  ASSERT_FALSE(looped.ok());
  EXPECT_EQ(looped.error_text(), "Could not reach Asana: more than 5 redirects");
  EXPECT_EQ(server_.request_count(), 6u);

  // Plain http is accepted for loopback only, so this target is refused.
  server_.redirect("GET", "/away", "http://example.com/api/1.0/users/me");
  auto away = asana::asana_get<Envelope<WireMe>>(c, "/away", {});
  ASSERT_FALSE(away.ok());
  EXPECT_EQ(away.error_text(), "Could not reach Asana: a redirect left https");
}

TEST_F(AsanaClientTest, DotSegmentsNeverClimbThePath) {
  AsanaClient c = client();
  (void)asana::asana_get<Envelope<WireMe>>(c, "/users/" + asana::path_segment(".."), {});
  (void)asana::asana_get<Envelope<WireMe>>(c, "/users/" + asana::path_segment("../../x"), {});
  const auto logged = server_.requests();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].path, "/api/1.0/users/%2E%2E");
  // With its slashes escaped the text stays one segment, so its dots need no escaping.
  EXPECT_EQ(logged[1].path, "/api/1.0/users/..%2F..%2Fx");
}

TEST_F(AsanaClientTest, TheTokenIsInNoErrorText) {
  std::vector<std::string> texts;
  // An ASSERT in the lambda leaves only the lambda. A call that wrongly succeeds fails the test
  // but adds no text, and the remaining paths are still tried.
  auto collect = [&](const std::string& path) {
    AsanaClient c = client();
    auto r = asana::asana_get<Envelope<WireMe>>(c, path, {});
    ASSERT_FALSE(r.ok());
    texts.push_back(r.error_text());
  };
  server_.reply_json("GET", "/a", 401, "");
  collect("/a");
  server_.reply_json("GET", "/b", 500, "oops");
  collect("/b");
  server_.reply_json("GET", "/c", 200, "{");
  collect("/c");
  server_.redirect("GET", "/d", "http://example.com/");
  collect("/d");
  {
    // A copy, so that the fixture's connection keeps its address. Port 1 is expected to have no
    // listener, which makes connecting itself fail.
    asana::AsanaConnection closed = connection_;
    closed.api_base = "http://127.0.0.1:1/api/1.0";
    AsanaClient c = new_asana_client(kToken, closed);
    auto r = asana::asana_get<Envelope<WireMe>>(c, "/users/me", {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error_text().rfind("Could not reach Asana: ", 0), 0u) << r.error_text();
    texts.push_back(r.error_text());
  }
  // The search is for the middle of the token, so a text that cut off its first or last characters
  // would still be caught.
  for (const std::string& t : texts) EXPECT_EQ(t.find("secret-token"), std::string::npos) << t;
}

TEST_F(AsanaClientTest, ASlowAnswerRunsOutOfTime) {
  // The limit is set before client() takes the connection, and lies well below the 1500 ms the
  // reply is held back.
  connection_.http.timeout = std::chrono::milliseconds(300);
  server_.reply("GET", "/users/me", testing::FakeReply{200, R"({"data":{}})", {}, "application/json",
                                                       std::chrono::milliseconds(1500)});
  AsanaClient c = client();
  auto me = asana::asana_get<Envelope<WireMe>>(c, "/users/me", {});
  ASSERT_FALSE(me.ok());
  EXPECT_EQ(me.error_text().rfind("Could not reach Asana: ", 0), 0u) << me.error_text();
  // A timeout is not tried again, unlike a 429.
  EXPECT_EQ(server_.request_count(), 1u);
}

TEST(AsanaTlsTest, ATestCertificateIsTrustedOnlyWhenGiven) {
  testing::TempDir dir;
  ASSERT_TRUE(testing::write_self_signed_certificate(dir.path() / "cert.pem", dir.path() / "key.pem"));
  FakeAsanaServer server(dir.path() / "cert.pem", dir.path() / "key.pem");
  RecordedWaits waits;
  asana::AsanaConnection connection = testing::fake_connection(server, waits);
  // With a certificate the fake server is reached over https and by name instead of by number.
  ASSERT_EQ(connection.api_base.rfind("https://localhost:", 0), 0u);

  server.reply_json("GET", "/users/me", 200, R"({"data":{"name":"Ana"}})");
  {
    // The handshake fails before a request is sent, so the single queued reply is still there for
    // the second client.
    AsanaClient untrusting = new_asana_client(kToken, connection);
    auto refused = asana::asana_get<Envelope<WireMe>>(untrusting, "/users/me", {});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error_text().rfind("Could not reach Asana: ", 0), 0u);
  }
  // The certificate acts as its own authority because it is self-signed. A new client is then
  // built from the changed connection.
  connection.http.extra_ca_file = (dir.path() / "cert.pem").string();
  AsanaClient trusting = new_asana_client(kToken, connection);
  auto me = asana::asana_get<Envelope<WireMe>>(trusting, "/users/me", {});
  ASSERT_TRUE(me.ok()) << me.error_text();
  EXPECT_EQ(me->data.name, "Ana");
}

}  // namespace
}  // namespace tidemarrow
