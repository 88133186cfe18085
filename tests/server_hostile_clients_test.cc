// The command service against hostile clients, over real HTTP on loopback:
// a body nested past the limit, slow clients, heads whose body cannot be
// framed for certain, pipelined requests and too many connections. After
// each refusal of a write the counter the write would change is checked.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "server/http_service.hh"
#include "server_fakes.hh"
#include "server_raw_connection.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::server::testing {
namespace {

using namespace std::chrono_literals;
using tidemarrow::testing::TempDir;
using Clock = std::chrono::steady_clock;

std::string arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class HostileClientsTest : public ::testing::Test {
 protected:
  HostileClientsTest() {
    options_.port = 0;
    options_.data_dir = (dir_ / "data").string();
    options_.threads = 16;
    options_.limits.request_time = 1s;
    options_.limits.idle_time = 2s;
    options_.limits.per_address = 8;
    options_.limits.total = 64;
  }

  void start() {
    Result<std::unique_ptr<HttpService>> started = HttpService::start(options_, core_.backend());
    ASSERT_TRUE(started.ok()) << started.error_text();
    service_ = std::move(started).value();
    token_ = sign_in("ann");
  }

  Answer call(const std::string& name, const std::string& body = "{}") {
    httplib::Client c("127.0.0.1", service_->port());
    c.set_read_timeout(30, 0);
    return invoke(c, name, body, token_);
  }
  std::string sign_in(const std::string& login) {
    httplib::Client c("127.0.0.1", service_->port());
    const Answer a = invoke(c, "auth_login", nlohmann::json{{"login", login}, {"password", "secret-" + login}}.dump());
    EXPECT_EQ(a.status, 200);
    return a.session_token;
  }
  bool still_answers() { return call("whoami").body == ok("person-ann"); }
  // Until the service has seen the other connections end.
  void wait_for_open_connections(std::size_t count) {
    const auto until = Clock::now() + kPatience;
    while (service_->open_connections() != count && Clock::now() < until) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(service_->open_connections(), count);
  }
  // Until the service holds exactly `count` requests part-way.
  void wait_for_part_way(std::size_t count) {
    const auto until = Clock::now() + kPatience;
    while (service_->part_way_requests() != count && Clock::now() < until) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(service_->part_way_requests(), count);
  }

  // A request as the page sends it, head and body.
  std::string request(const std::string& command, const std::string& body = "{}",
                      const std::string& extra_headers = "") const {
    return "POST /api/invoke/" + command + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           "Authorization: Bearer " + token_ + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           extra_headers + "\r\n" + body;
  }

  FakeCore core_;
  TempDir dir_;
  ServeOptions options_;
  std::unique_ptr<HttpService> service_;
  std::string token_;
};

TEST_F(HostileClientsTest, NestingPastTheLimitIsRefusedAndTheServiceGoesOn) {
  start();
  const nlohmann::json too_deep = error("Request body is nested too deeply");
  struct Case {
    const char* what;
    std::string command;
    std::string body;
    int status;
    nlohmann::json reply;
  };
  const std::vector<Case> cases = {
      {"a sign-in 100,000 deep", "auth_login", R"({"login":)" + arrays(100'000) + R"(,"password":"x"})", 400,
       too_deep},
      {"a sign-in 22,000 deep", "auth_login", R"({"login":)" + arrays(22'000) + "}", 400, too_deep},
      {"a write 129 deep", "increment", R"({"x":)" + arrays(128) + "}", 400, too_deep},
      {"a write 128 deep", "increment", R"({"x":)" + arrays(127) + "}", 400, too_deep},
      // 127 levels with the body's own object: read, and refused by its key.
      {"127 deep", "echo", R"({"text":)" + arrays(126) + "}", 200,
       error("invalid args `text` for command `echo`: invalid type: sequence, expected a string")},
      {"deep only inside a string", "echo", R"({"text":")" + std::string(100'000, '[') + R"("})", 200,
       ok(std::string(100'000, '['))},
  };
  for (const Case& c : cases) {
    const Answer a = call(c.command, c.body);
    EXPECT_EQ(a.status, c.status) << c.what;
    EXPECT_EQ(a.body, c.reply) << c.what;
    EXPECT_EQ(core_.count(), 0) << c.what;
    EXPECT_TRUE(still_answers()) << c.what;
  }
}

TEST_F(HostileClientsTest, SlowClientsHoldOnlyTheirShareAndAreCutOffByTheirDeadline) {
  start();
  // 64 connections from another address, each sending a write request one
  // byte at a time, for as long as the service keeps them open.
  const std::string slow_request = request("increment", R"({"by":1})");
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 64; ++i) {
    slow.push_back(std::make_unique<RawConnection>(service_->port(), "127.0.0.2"));
    ASSERT_TRUE(slow.back()->connected());
  }
  std::atomic<bool> done{false};
  std::vector<bool> open(slow.size(), true);
  std::thread trickle([&] {
    for (std::size_t at = 0; !done && at < slow_request.size(); ++at) {
      for (std::size_t i = 0; i < slow.size(); ++i) {
        if (open[i]) open[i] = slow[i]->send(slow_request.substr(at, 1));
      }
      std::this_thread::sleep_for(50ms);
    }
  });

  int answered = 0;
  for (int i = 0; i < 20; ++i) answered += still_answers() ? 1 : 0;
  EXPECT_EQ(answered, 20);

  // Every slow connection ends by itself: refused at once over the
  // address's cap, or cut off at its request's deadline.
  for (std::size_t i = 0; i < slow.size(); ++i) EXPECT_TRUE(slow[i]->closed_by_service(kPatience)) << i;
  done = true;
  trickle.join();
  EXPECT_EQ(core_.count(), 0);
  EXPECT_TRUE(still_answers());
}

TEST_F(HostileClientsTest, HeadsWithAnUncertainBodyAreRefusedAtOnceAndWriteNothing) {
  start();
  const std::string head = "POST /api/invoke/increment HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           "Content-Type: application/json\r\nAuthorization: Bearer " + token_ + "\r\n";
  struct Case {
    const char* what;
    std::string bytes;  // no body follows: the answer must not wait for one
    int status;
    nlohmann::json reply;
  };
  const std::vector<Case> cases = {
      {"ten gigabytes declared", head + "Content-Length: 10737418240\r\n\r\n", 413, error("Request body too large")},
      {"just over the cap", head + "Content-Length: 8388609\r\n\r\n", 413, error("Request body too large")},
      {"two lengths", head + "Content-Length: 2\r\nContent-Length: 9\r\n\r\n{}", 400,
       error("Conflicting Content-Length headers")},
      {"an unknown coding", head + "Transfer-Encoding: gzip\r\n\r\n", 400, error("Unsupported Transfer-Encoding")},
      {"chunked with a length", head + "Transfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n", 400,
       error("Unsupported Transfer-Encoding")},
      {"a bare line feed", head + "Content-Length: 2\n\r\n{}", 400, error("Malformed request head")},
      {"a name with a blank", head + "Content-Length : 2\r\n\r\n{}", 400, error("Malformed request head")},
      {"a head over 64 KiB", head + "X-Padding: " + std::string(70 * 1024, 'p') + "\r\n\r\n", 431,
       error("Request head too large")},
  };
  for (const Case& c : cases) {
    RawConnection connection(service_->port());
    ASSERT_TRUE(connection.send(c.bytes)) << c.what;
    const std::vector<RawReply> replies = connection.replies(1);
    ASSERT_EQ(replies.size(), 1u) << c.what;
    EXPECT_EQ(replies[0].status, c.status) << c.what;
    EXPECT_EQ(replies[0].body, c.reply) << c.what;
    EXPECT_EQ(replies[0].header("connection"), "close") << c.what;
    EXPECT_TRUE(connection.closed_by_service(kPatience)) << c.what;
    EXPECT_EQ(core_.count(), 0) << c.what;
    EXPECT_TRUE(still_answers()) << c.what;
  }
}

TEST_F(HostileClientsTest, PipelinedRequestsAreAllAnsweredInOrder) {
  start();
  RawConnection connection(service_->port());
  ASSERT_TRUE(connection.send(request("increment") + request("increment") + request("echo", R"({"text":"third"})") +
                              request("increment")));
  const std::vector<RawReply> replies = connection.replies(4);
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0].body, ok(1));
  EXPECT_EQ(replies[1].body, ok(2));
  EXPECT_EQ(replies[2].body, ok("third"));
  EXPECT_EQ(replies[3].body, ok(3));
  EXPECT_EQ(core_.count(), 3);

  // A chunked body is read whole before the request is served; its reply
  // ends the connection.
  RawConnection chunked(service_->port());
  const std::string head = request("echo", "").substr(0, request("echo", "").find("Content-Length"));
  ASSERT_TRUE(chunked.send(head + "Transfer-Encoding: chunked\r\n\r\n7\r\n{\"text\"\r\n6\r\n:\"ch\"}\r\n0\r\n\r\n"));
  const std::vector<RawReply> answered = chunked.replies(1);
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].body, ok("ch"));
  EXPECT_TRUE(chunked.closed_by_service(kPatience));
}

TEST_F(HostileClientsTest, ABodyLeftUnreadIsNeverTakenForARequest) {
  start();
  // Each carries a whole write request as its body, which its handler (or
  // the guard refusing it) does not read.
  const std::string hidden = request("increment");
  const std::string body_length = "Content-Length: " + std::to_string(hidden.size()) + "\r\n";
  struct Case {
    const char* what;
    std::string head;
    int status;
  };
  const std::vector<Case> cases = {
      {"a page request with a body", "GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n" + body_length + "\r\n", 404},
      {"a refused host", "POST /api/invoke/increment HTTP/1.1\r\nHost: evil.example\r\n" + body_length + "\r\n",
       403},
  };
  for (const Case& c : cases) {
    RawConnection connection(service_->port());
    ASSERT_TRUE(connection.send(c.head + hidden + request("echo", R"({"text":"next"})")));
    const std::vector<RawReply> replies = connection.replies(2);
    ASSERT_EQ(replies.size(), 2u) << c.what;
    EXPECT_EQ(replies[0].status, c.status) << c.what;
    EXPECT_EQ(replies[1].body, ok("next")) << c.what;
    EXPECT_EQ(core_.count(), 0) << c.what;
  }
}

TEST_F(HostileClientsTest, PartRequestsOverTheCapsMakeTheSlowestGiveWay) {
  options_.limits.per_address = 2;
  options_.limits.incomplete_total = 3;
  options_.limits.idle_time = 30s;
  options_.limits.request_time = 30s;
  start();
  wait_for_open_connections(0);
  const std::string whole = request("increment");
  const std::string half = whole.substr(0, whole.size() / 2);
  const auto expect_refused = [](RawConnection& connection, const char* what) {
    const std::vector<RawReply> refused = connection.replies(1);
    ASSERT_EQ(refused.size(), 1u) << what;
    EXPECT_EQ(refused[0].status, 503) << what;
    EXPECT_EQ(refused[0].body, error("Too many connections")) << what;
    EXPECT_TRUE(connection.closed_by_service(kPatience)) << what;
  };
  // Two half-sent requests fill 127.0.0.3's share; a third from there
  // makes the oldest give way. Each is waited for until the service holds
  // it part-way, so their order is the order they were sent in.
  RawConnection first(service_->port(), "127.0.0.3");
  ASSERT_TRUE(first.send(half));
  ASSERT_NO_FATAL_FAILURE(wait_for_part_way(1));
  RawConnection second(service_->port(), "127.0.0.3");
  ASSERT_TRUE(second.send(half));
  ASSERT_NO_FATAL_FAILURE(wait_for_part_way(2));
  ASSERT_FALSE(first.closed_by_service(0ms));
  RawConnection third(service_->port(), "127.0.0.3");
  ASSERT_TRUE(third.send(half));
  expect_refused(first, "the oldest of the address");
  ASSERT_NO_FATAL_FAILURE(wait_for_part_way(2));
  ASSERT_FALSE(second.closed_by_service(0ms));
  ASSERT_FALSE(third.closed_by_service(0ms));
  // An idle connection from there holds nothing that hurts: it stays (it
  // is answered at the end).
  RawConnection idle(service_->port(), "127.0.0.3");
  EXPECT_TRUE(still_answers()) << "another address is served";

  // One more from another address fills the total of part requests; the
  // next makes the oldest of the address holding the most give way.
  RawConnection fourth(service_->port(), "127.0.0.4");
  ASSERT_TRUE(fourth.send(half));
  ASSERT_NO_FATAL_FAILURE(wait_for_part_way(3));
  RawConnection fifth(service_->port(), "127.0.0.5");
  ASSERT_TRUE(fifth.send(half));
  expect_refused(second, "the oldest of the address holding the most");
  ASSERT_NO_FATAL_FAILURE(wait_for_part_way(3));
  ASSERT_FALSE(third.closed_by_service(0ms));
  ASSERT_FALSE(fourth.closed_by_service(0ms));
  ASSERT_FALSE(idle.closed_by_service(0ms));
  // A normal client's request is part-way for a moment too: it is never
  // the one refused.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(still_answers()) << i;

  // The idle one sends a whole request and is answered; nothing else wrote.
  ASSERT_TRUE(idle.send(whole));
  const std::vector<RawReply> answered = idle.replies(1);
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].body, ok(1));
}

}  // namespace
}  // namespace tidemarrow::server::testing
