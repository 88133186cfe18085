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
#include "support/temp_dir.hh"

namespace tidemarrow::server::testing {
namespace {

using namespace std::chrono_literals;
using tidemarrow::testing::TempDir;
using Clock = std::chrono::steady_clock;

// A generous bound for anything the service should do "at once".
constexpr auto kPatience = 20s;

struct RawReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased
  nlohmann::json body;

  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// One TCP connection from a chosen loopback address, written and read by
// hand: the requests here are ones no well-behaved client library sends.
class RawConnection {
 public:
  RawConnection(int port, const char* source = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // True once the service has closed its end (every byte before that read
  // and dropped); false when it is still open after `wait`.
  bool closed_by_service(std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    char scratch[4096];
    while (Clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(fd_, scratch, sizeof scratch, 0);
      if (n <= 0) return true;
    }
    return false;
  }

  // The next `count` replies, as far as they come within the patience.
  std::vector<RawReply> replies(std::size_t count) {
    std::vector<RawReply> out;
    const auto until = Clock::now() + kPatience;
    while (out.size() < count && Clock::now() < until) {
      if (std::optional<RawReply> reply = take_reply()) {
        out.push_back(std::move(*reply));
        continue;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char chunk[16 * 1024];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      pending_.append(chunk, static_cast<std::size_t>(n));
    }
    while (out.size() < count) {
      std::optional<RawReply> reply = take_reply();
      if (!reply) break;
      out.push_back(std::move(*reply));
    }
    return out;
  }

  int fd() const { return fd_; }

 private:
  std::optional<RawReply> take_reply() {
    const std::size_t head_end = pending_.find("\r\n\r\n");
    if (head_end == std::string::npos) return std::nullopt;
    RawReply reply;
    reply.status = std::stoi(pending_.substr(9, 3));
    std::size_t at = pending_.find("\r\n") + 2;
    while (at < head_end) {
      const std::size_t end = pending_.find("\r\n", at);
      const std::string line = pending_.substr(at, end - at);
      const std::size_t colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      reply.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
      at = end + 2;
    }
    const std::size_t length = std::stoul(reply.headers["content-length"]);
    if (pending_.size() < head_end + 4 + length) return std::nullopt;
    reply.body = nlohmann::json::parse(pending_.substr(head_end + 4, length), nullptr, false);
    pending_.erase(0, head_end + 4 + length);
    return reply;
  }

  int fd_ = -1;
  std::string pending_;
};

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

TEST_F(HostileClientsTest, ConnectionsOverTheCapsAreRefusedWhileOthersAreServed) {
  options_.limits.per_address = 2;
  options_.limits.total = 4;
  options_.limits.idle_time = 30s;
  start();
  wait_for_open_connections(0);
  // Two idle connections fill 127.0.0.3's share.
  RawConnection first(service_->port(), "127.0.0.3");
  RawConnection second(service_->port(), "127.0.0.3");
  ASSERT_TRUE(first.connected() && second.connected());
  ASSERT_FALSE(first.closed_by_service(200ms));
  RawConnection third(service_->port(), "127.0.0.3");
  std::vector<RawReply> refused = third.replies(1);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].status, 503);
  EXPECT_EQ(refused[0].body, error("Too many connections"));
  EXPECT_TRUE(still_answers()) << "another address is served";
  wait_for_open_connections(2);

  // Two more from a third address fill the total.
  RawConnection fourth(service_->port(), "127.0.0.4");
  RawConnection fifth(service_->port(), "127.0.0.4");
  ASSERT_FALSE(fifth.closed_by_service(200ms));
  RawConnection sixth(service_->port(), "127.0.0.5");
  refused = sixth.replies(1);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].status, 503);

  // A connection that ends frees its place.
  ::shutdown(first.fd(), SHUT_RDWR);
  bool admitted = false;
  for (const auto until = Clock::now() + kPatience; !admitted && Clock::now() < until;) {
    RawConnection again(service_->port(), "127.0.0.3");
    admitted = again.send(request("increment")) && again.replies(1).size() == 1 && core_.count() == 1;
    if (!admitted) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(admitted);
}

}  // namespace
}  // namespace tidemarrow::server::testing
