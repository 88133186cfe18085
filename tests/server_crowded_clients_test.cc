// The command service with the default connection settings, over real HTTP
// on loopback, crowded as a real office crowds it: several addresses
// holding slow or idle connections while a normal client is answered every
// time, a whole team behind one address (a NAT or a proxy), and a trusted
// proxy whose X-Forwarded-For names the client.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/http_service.hh"
#include "server_fakes.hh"
#include "server_raw_connection.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::server::testing {
namespace {

using tidemarrow::testing::TempDir;

// Both ends of every connection are in this process.
void allow_open_files(rlim_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return;
  limit.rlim_cur = std::min(wanted, limit.rlim_max);
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

class CrowdedClientsTest : public ::testing::Test {
 protected:
  CrowdedClientsTest() {
    options_.port = 0;
    options_.data_dir = (dir_ / "data").string();
  }

  void start() {
    Result<std::unique_ptr<HttpService>> started = HttpService::start(options_, core_.backend());
    ASSERT_TRUE(started.ok()) << started.error_text();
    service_ = std::move(started).value();
    token_ = sign_in("ann");
  }
  std::string sign_in(const std::string& login) {
    httplib::Client c("127.0.0.1", service_->port());
    const Answer a = invoke(c, "auth_login", nlohmann::json{{"login", login}, {"password", "secret-" + login}}.dump());
    EXPECT_EQ(a.status, 200);
    return a.session_token;
  }
  // Until the service holds exactly `count` connections. A client's close
  // reaches it a little after the client has its answer, later still on a
  // loaded machine, so a count is waited for, never read once.
  void wait_for_open_connections(std::size_t count) {
    const auto until = Clock::now() + kPatience;
    while (service_->open_connections() != count && Clock::now() < until) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(service_->open_connections(), count);
  }
  // One call on a new connection from `from`.
  Answer call(const std::string& name, const std::string& from = "127.0.0.1", httplib::Headers headers = {}) {
    httplib::Client c("127.0.0.1", service_->port());
    c.set_interface(from);
    c.set_read_timeout(30, 0);
    return invoke(c, name, "{}", token_, std::move(headers));
  }

  FakeCore core_;
  TempDir dir_;
  ServeOptions options_;
  std::unique_ptr<HttpService> service_;
  std::string token_;
};

TEST_F(CrowdedClientsTest, SlowAndIdleConnectionsFromSeveralAddressesNeverStarveANormalClient) {
  allow_open_files(4096);
  // Long enough that the crowd is still there when the normal client has
  // done: it must be answered beside them, not after them.
  options_.limits.request_time = 120s;
  options_.limits.idle_time = 120s;
  start();
  const std::string head = "POST /api/invoke/increment HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           "Content-Type: application/json\r\nAuthorization: Bearer " + token_ + "\r\n";
  struct Case {
    const char* what;
    int addresses;
    int per_address;
    std::string sent;  // then nothing more
    std::size_t still_open;  // of the crowd's, at least, once the client is done
  };
  const std::vector<Case> cases = {
      {"4 addresses x 32 slow heads", 4, 32, head, 100},
      {"4 addresses x 32 slow bodies", 4, 32, head + "Content-Length: 100\r\n\r\n{\"by\":", 100},
      {"20 addresses x 30 idle connections", 20, 30, "", 400},
  };
  for (const Case& c : cases) {
    // Nothing left of the sign-in or of the case before, or the count
    // below would hold it beside the crowd.
    ASSERT_NO_FATAL_FAILURE(wait_for_open_connections(0)) << c.what;
    std::vector<std::unique_ptr<RawConnection>> crowd;
    for (int a = 0; a < c.addresses; ++a) {
      const std::string from = "127.0.0." + std::to_string(10 + a);
      for (int i = 0; i < c.per_address; ++i) {
        crowd.push_back(std::make_unique<RawConnection>(service_->port(), from.c_str()));
        ASSERT_TRUE(crowd.back()->connected()) << c.what;
        if (!c.sent.empty()) {
          ASSERT_TRUE(crowd.back()->send(c.sent)) << c.what;
        }
      }
    }
    // Until the service holds the whole crowd.
    const std::size_t crowd_size = crowd.size();
    const std::size_t expected = std::min<std::size_t>(crowd_size, options_.limits.total);
    ASSERT_NO_FATAL_FAILURE(wait_for_open_connections(expected)) << c.what;

    const int before = core_.count();
    int answered = 0;
    for (int i = 0; i < 20; ++i) answered += call("increment").status == 200 ? 1 : 0;
    EXPECT_EQ(answered, 20) << c.what;
    EXPECT_EQ(core_.count(), before + 20) << c.what << ": the crowd wrote nothing";
    // A look at each, no wait: a close still on its way only counts one
    // more as open, which this lower bound allows.
    std::size_t open = 0;
    for (auto& connection : crowd) open += connection->closed_by_service(0ms) ? 0 : 1;
    EXPECT_GE(open, c.still_open) << c.what;
  }
}

TEST_F(CrowdedClientsTest, SixtyFourKeptAliveClientsFromOneAddressAllGetAnswers) {
  start();
  constexpr int kClients = 64;
  constexpr int kCalls = 50;
  std::atomic<int> failures{0};
  std::atomic<int> writes{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&] {
      httplib::Client c("127.0.0.1", service_->port());
      c.set_keep_alive(true);
      c.set_read_timeout(60, 0);
      for (int k = 0; k < kCalls; ++k) {
        const bool write = k % 4 == 3;
        const Answer a = invoke(c, write ? "increment" : "whoami", "{}", token_);
        if (a.status != 200 || (!write && a.body != ok("person-ann"))) ++failures;
        if (write && a.status == 200) ++writes;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(writes.load(), kClients * (kCalls / 4));
  EXPECT_EQ(core_.count(), writes.load()) << "no write lost";
}

TEST_F(CrowdedClientsTest, OnlyATrustedProxySaysWhoTheClientIs) {
  options_.trusted_proxies = {"127.0.0.9", "127.0.0.8"};
  start();
  struct Case {
    const char* what;
    const char* from;
    std::optional<std::string> forwarded_for;
    const char* client;
  };
  const std::vector<Case> cases = {
      {"the proxy's client", "127.0.0.9", "198.51.100.7", "198.51.100.7"},
      {"the right-most address not a proxy", "127.0.0.9", "203.0.113.5, 198.51.100.7", "198.51.100.7"},
      {"through two proxies", "127.0.0.9", "198.51.100.7, 127.0.0.8", "198.51.100.7"},
      {"IPv6, written canonically", "127.0.0.9", "2001:DB8:0:0::1", "2001:db8::1"},
      {"no header from the proxy", "127.0.0.9", std::nullopt, "127.0.0.9"},
      {"something not an address", "127.0.0.9", "unknown", "127.0.0.9"},
      {"only proxies in the list", "127.0.0.9", "127.0.0.8", "127.0.0.8"},
      {"a spoofed header from a client", "127.0.0.2", "198.51.100.7", "127.0.0.2"},
      {"a spoofed proxy address", "127.0.0.2", "127.0.0.9", "127.0.0.2"},
  };
  for (const Case& c : cases) {
    httplib::Headers headers;
    if (c.forwarded_for) headers.emplace("X-Forwarded-For", *c.forwarded_for);
    const Answer a = call("client_address", c.from, headers);
    EXPECT_EQ(a.body, ok(c.client)) << c.what;
  }
  // Several header lines are one list.
  RawConnection raw(service_->port(), "127.0.0.9");
  ASSERT_TRUE(raw.send("POST /api/invoke/client_address HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                       "Content-Type: application/json\r\nAuthorization: Bearer " + token_ + "\r\n"
                       "X-Forwarded-For: 203.0.113.5\r\nX-Forwarded-For: 198.51.100.8\r\nContent-Length: 2\r\n\r\n{}"));
  const std::vector<RawReply> replies = raw.replies(1);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].body, ok("198.51.100.8"));
}

}  // namespace
}  // namespace tidemarrow::server::testing
