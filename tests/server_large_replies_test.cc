// Large replies over real HTTP on loopback: many clients reading answers
// of megabytes at once, in every coding, each get exactly their own body;
// a client that goes away in the middle of one leaves the service working.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/answers/answer_gate.hh"
#include "server/command_route.hh"
#include "server/http_service.hh"
#include "server/session_store.hh"
#include "server_decoding.hh"
#include "server_fakes.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::server::testing {
namespace {

using tidemarrow::testing::TempDir;

// Answers of megabytes: sent in many steps, more than the sockets' buffers
// hold, so that a reader leaving early leaves most of one unsent.
constexpr std::int64_t kRepeats = 400'000;

// Letters that compress little, for a compressed reply that stays large:
// repeated farther apart than gzip looks back.
std::string letters(std::size_t count) {
  std::mt19937 random(20);
  std::string out(count, 'a');
  for (char& c : out) c = static_cast<char>('a' + random() % 26);
  return out;
}

class LargeRepliesTest : public ::testing::Test {
 protected:
  void SetUp() override { start(core_.backend()); }

  void start(ServiceBackend backend) {
    service_.reset();
    ServeOptions options;
    options.port = 0;
    options.data_dir = (dir_.path() / "data").string();
    options.threads = 16;
    Result<std::unique_ptr<HttpService>> started = HttpService::start(options, std::move(backend));
    ASSERT_TRUE(started.ok()) << started.error_text();
    service_ = std::move(started).value();
    token_ = sign_in("ann");
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", service_->port());
    c.set_read_timeout(60, 0);
    c.set_decompress(false);  // the bytes as they came
    return c;
  }

  std::string sign_in(const std::string& login) const {
    httplib::Client c = client();
    auto r = c.Post("/api/invoke/auth_login", nlohmann::json{{"login", login}, {"password", "secret-" + login}}.dump(),
                    "application/json");
    return r ? r->get_header_value("x-session-token") : std::string();
  }

  static std::string repeat_args(const std::string& text, std::int64_t times = kRepeats) {
    return nlohmann::json{{"text", text}, {"times", times}}.dump();
  }
  static std::string repeat_body(const std::string& text, std::int64_t times = kRepeats) {
    std::string result;
    for (std::int64_t i = 0; i < times; ++i) result += text;
    return nlohmann::json{{"ok", result}}.dump();
  }

  // The body of `repeat` as the client reads it, decoded by its coding;
  // nullopt when the call failed or the coding is not the one asked for.
  std::optional<std::string> read_repeat(const std::string& token, const std::string& text,
                                         const std::string& accept) const {
    httplib::Client c = client();
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}, {"Accept-Encoding", accept}};
    auto r = c.Post("/api/invoke/repeat", headers, repeat_args(text), "application/json");
    if (!r || r->status != 200) return std::nullopt;
    const std::string coding = r->get_header_value("Content-Encoding");
    if (coding != (accept == "identity" ? "" : accept)) return std::nullopt;
    if (coding == "gzip") return gunzip(r->body);
    if (coding == "zstd") return unzstd(r->body);
    return r->body;
  }

  TempDir dir_;
  FakeCore core_;
  std::unique_ptr<HttpService> service_;
  std::string token_;
};

TEST_F(LargeRepliesTest, AnAnswerInManySpansGoesOutAsItsTextJoinedInEveryCoding) {
  const std::string expected = "{\"ok\":" + core_.spanned_answer->joined() + "}";
  for (const std::string accept : {"identity", "gzip", "zstd"}) {
    httplib::Client c = client();
    const httplib::Headers headers = {{"Authorization", "Bearer " + token_}, {"Accept-Encoding", accept}};
    auto r = c.Post("/api/invoke/spanned_answer", headers, "{}", "application/json");
    ASSERT_TRUE(r) << accept;
    ASSERT_EQ(r->status, 200) << accept;
    EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(r->body.size())) << accept;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json") << accept;
    const std::string coding = r->get_header_value("Content-Encoding");
    EXPECT_EQ(coding, accept == "identity" ? "" : accept);
    const std::optional<std::string> body =
        coding == "gzip" ? gunzip(r->body) : coding == "zstd" ? unzstd(r->body) : std::optional(r->body);
    ASSERT_TRUE(body) << accept;
    // Compared whole: a byte lost or doubled where two spans meet shows.
    EXPECT_TRUE(*body == expected) << accept << ": " << body->size() << " bytes, " << expected.size() << " expected";
  }
}

TEST_F(LargeRepliesTest, ARangeOfAnAnswerInManySpansIsItsBytes) {
  // A reply gives back what its spans lie in as they are written; one sent
  // from a range on must still read the spans it needs (an answer held by
  // nothing but its reply, so a span read after it went shows).
  const std::string expected = "{\"ok\":" + core_.spanned_answer->joined() + "}";
  ASSERT_GT(expected.size(), 3000u);
  const std::size_t last = expected.size() - 1;
  const std::pair<std::string, std::string> cases[] = {
      {"bytes=1000-1999", expected.substr(1000, 1000)},
      {"bytes=" + std::to_string(last - 9) + "-", expected.substr(last - 9)},
      {"bytes=4000-", expected.substr(4000)},
  };
  for (const auto& [range, part] : cases) {
    httplib::Client http = client();
    const httplib::Headers headers = {
        {"Authorization", "Bearer " + token_}, {"Accept-Encoding", "identity"}, {"Range", range}};
    auto r = http.Post("/api/invoke/fresh_spanned_answer", headers, "{}", "application/json");
    ASSERT_TRUE(r) << range;
    // The range goes out under the command's own status.
    ASSERT_TRUE(r->status == 200 || r->status == 206) << range << ": " << r->status;
    EXPECT_TRUE(r->body == part) << range << ": " << r->body.size() << " bytes, " << part.size() << " expected";
  }
}

TEST_F(LargeRepliesTest, ClientsReadingAtOnceEachGetExactlyTheirOwnBody) {
  // Two viewers, and two texts of the same length for each: equal answers
  // may be shared between clients, answers that differ in a byte never.
  const std::string bob = sign_in("bob");
  const std::vector<std::string> texts = {"ab", "ba"};
  const std::vector<std::string> expected = {repeat_body("ab"), repeat_body("ba")};
  for (const std::string accept : {"identity", "gzip", "zstd"}) {
    constexpr int kClients = 12;
    std::vector<std::optional<std::string>> got(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
      clients.emplace_back([&, i] { got[i] = read_repeat(i % 3 == 0 ? bob : token_, texts[i % 2], accept); });
    }
    for (std::thread& t : clients) t.join();
    for (int i = 0; i < kClients; ++i) {
      ASSERT_TRUE(got[i]) << accept << ", client " << i;
      EXPECT_TRUE(*got[i] == expected[i % 2]) << accept << ", client " << i << " got another body";
    }
  }
}

TEST_F(LargeRepliesTest, CallsAnsweredInTheDispatchersStepTakeTurnsAtBuildingTheirAnswers) {
  ServiceBackend backend = core_.backend();
  backend.answers_in_step = [](std::string_view command) { return command == "overlap"; };
  start(std::move(backend));
  constexpr int kClients = 8;
  std::vector<std::string> got(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      httplib::Client c = client();
      auto r = c.Post("/api/invoke/overlap", {{"Authorization", "Bearer " + token_}}, "{}", "application/json");
      got[i] = r ? r->body : "no reply";
    });
  }
  for (std::thread& t : clients) t.join();
  for (const std::string& body : got) EXPECT_TRUE(body.starts_with("{\"ok\":")) << body;
  EXPECT_GE(core_.most_running.load(), 1);
  EXPECT_LE(core_.most_running.load(), static_cast<int>(kAnswersBuiltAtOnce));
}

// The command route on its own, with a signed-in session.
class CommandRouteSharingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = core_.backend();
    backend_.answers_in_step = [](std::string_view command) { return command == "repeat"; };
    Result<std::unique_ptr<SessionStore>> sessions = SessionStore::open(dir_.path() / "sessions.json");
    ASSERT_TRUE(sessions.ok()) << sessions.error_text();
    sessions_ = std::move(sessions).value();
    Result<std::string> token = sessions_->start("ann");
    ASSERT_TRUE(token.ok()) << token.error_text();
    authorization_ = "Bearer " + token.value();
    route_ = std::make_unique<CommandRoute>(backend_, *sessions_);
  }

  HttpReply call(std::string_view command, std::string_view args) const {
    return route_->handle(CommandRequest{command, args, authorization_, "127.0.0.1", std::nullopt});
  }

  TempDir dir_;
  FakeCore core_;
  ServiceBackend backend_;
  std::unique_ptr<SessionStore> sessions_;
  std::string authorization_;
  std::unique_ptr<CommandRoute> route_;
};

TEST_F(CommandRouteSharingTest, EqualLargeAnswersHeldAtOnceAreAsFewTextsAsAreBuiltAtOnce) {
  // Each turn shares its answer before it ends, so the calls waiting for a
  // turn never find more than the turns' own answers held apart.
  const std::string args = nlohmann::json{{"text", "ab"}, {"times", 200'000}}.dump();
  constexpr int kCalls = 16;
  std::vector<HttpReply> replies(kCalls);
  std::vector<std::thread> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.emplace_back([&, i] { replies[i] = call("repeat", args); });
  }
  for (std::thread& t : calls) t.join();
  std::set<const SpannedText*> texts;
  std::string expected = "{\"ok\":\"";
  for (int i = 0; i < 200'000; ++i) expected += "ab";
  expected += "\"}";
  for (const HttpReply& reply : replies) {
    EXPECT_TRUE(reply.body() == expected);
    texts.insert(reply.text.get());
  }
  EXPECT_LE(texts.size(), kAnswersBuiltAtOnce);
}

TEST_F(CommandRouteSharingTest, AnAnswerTheCoreKeepsIsSentFromItsOneCopy) {
  const HttpReply first = call("kept_answer", "{}");
  const HttpReply second = call("kept_answer", "{}");
  EXPECT_EQ(first.text.get(), core_.kept_answer.get());
  EXPECT_EQ(second.text.get(), core_.kept_answer.get());
  EXPECT_TRUE(first.body() == "{\"ok\":" + core_.kept_answer->joined() + "}");
}

TEST_F(LargeRepliesTest, AClientLeavingInTheMiddleOfALargeReplyLeavesTheServiceWorking) {
  const std::string varied = letters(64 * 1024);
  for (const std::string accept : {"identity", "gzip"}) {
    {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      ASSERT_GE(fd, 0);
      // A small window, so the service is still writing when the client goes.
      const int small = 4096;
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(static_cast<std::uint16_t>(service_->port()));
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
      const std::string body = accept == "gzip" ? repeat_args(varied, 40) : repeat_args("xy");
      const std::string request = "POST /api/invoke/repeat HTTP/1.1\r\nHost: 127.0.0.1:" +
                                  std::to_string(service_->port()) + "\r\nAuthorization: Bearer " + token_ +
                                  "\r\nAccept-Encoding: " + accept +
                                  "\r\nContent-Type: application/json\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body;
      ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
      char first[1024];
      ASSERT_GT(::recv(fd, first, sizeof first, 0), 0) << accept;
      // Gone with a reset, the rest of the reply unread.
      const linger abrupt{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
      ::close(fd);
    }
    httplib::Client c = client();
    auto r = c.Post("/api/invoke/echo", {{"Authorization", "Bearer " + token_}}, R"({"text":"still here"})",
                    "application/json");
    ASSERT_TRUE(r) << accept;
    EXPECT_EQ(r->body, R"({"ok":"still here"})") << accept;
    const std::optional<std::string> whole = read_repeat(token_, "xy", accept);
    ASSERT_TRUE(whole) << accept;
    EXPECT_TRUE(*whole == repeat_body("xy")) << accept;
  }
}

}  // namespace
}  // namespace tidemarrow::server::testing
