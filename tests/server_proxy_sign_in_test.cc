// Signing in through a trusted proxy, over real HTTP in front of the real
// command core: the lock-out of a stranger's guesses counts the client the
// proxy names, so the proxy's other clients still get in; a client that
// sends the header itself is counted by its own address.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "server/core_backend.hh"
#include "server/http_service.hh"
#include "server_fakes.hh"
#include "support/app_fixture.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::server::testing {
namespace {

using nlohmann::json;
using namespace nlohmann::literals;
using tidemarrow::testing::kTestInitialPassword;

// A loopback address apart from those the other clients use, so the service can tell the proxy
// from them by the peer address alone.
constexpr const char* kProxy = "127.0.0.9";

// Runs the service over a real core whose sign-in clock moves only when a test moves it, so
// waiting out a delay takes no real time.
class ProxySignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetupOptions setup = tidemarrow::testing::test_setup_options(dir_.path(), notices_, std::string(kTestInitialPassword));
    // The core reads the fixture's own counter through this pointer.
    setup.sign_in_clock = [this] { return now_ms_.load(); };
    Result<std::unique_ptr<AppCore>> core = setup_app(setup);
    ASSERT_TRUE(core.ok()) << core.error_text();
    core_ = std::move(core).value();
    ServeOptions options;
    options.port = 0;
    options.data_dir = (dir_ / "service").string();
    options.threads = 4;
    options.trusted_proxies = {kProxy};
    Result<std::unique_ptr<HttpService>> started = HttpService::start(options, backend_over(*core_));
    ASSERT_TRUE(started.ok()) << started.error_text();
    service_ = std::move(started).value();
  }
  void TearDown() override {
    // The service goes first, as its backend was built over the core.
    service_.reset();
    core_.reset();
  }

  // Binds the client to the address given and sends the header only when there is a value. Wrong
  // password and lock-out both come back with status 200, so success is told by the session token
  // alone.
  bool signs_in(const std::string& password, const std::string& from, std::optional<std::string> forwarded_for) {
    httplib::Client c("127.0.0.1", service_->port());
    c.set_read_timeout(30, 0);
    c.set_interface(from);
    httplib::Headers headers;
    if (forwarded_for) headers.emplace("X-Forwarded-For", *forwarded_for);
    const Answer a = invoke(c, "auth_login", json{{"login", "Ana"}, {"password", password}}.dump(), "", headers);
    EXPECT_EQ(a.status, 200);
    return !a.session_token.empty();
  }
  // 20 wrong guesses at Ana's password, each as soon as the delay lets it
  // through; then the delay passes.
  void guess(const std::string& from, const std::function<std::optional<std::string>(int)>& forwarded_for) {
    // Twenty steps of 60,000 ms and one more after the loop take the clock from 1,000,000 to
    // 2,260,000.
    for (int i = 0; i < 20; ++i) {
      now_ms_ += 60'000;
      ASSERT_FALSE(signs_in("guess-" + std::to_string(i), from, forwarded_for(i))) << i;
    }
    // With the delay over, a right password refused next is refused by the lock-out.
    now_ms_ += 60'000;
  }

  tidemarrow::testing::TempDir dir_;
  std::ostringstream notices_;
  // Atomic because the test moves it while the service's threads may read it.
  std::atomic<std::int64_t> now_ms_{1'000'000};
  std::unique_ptr<AppCore> core_;
  std::unique_ptr<HttpService> service_;
};

TEST_F(ProxySignInTest, AStrangerBehindTheProxyLocksOutOnlyThemself) {
  const std::string right(kTestInitialPassword);
  guess(kProxy, [](int) { return std::string("198.51.100.66"); });
  struct Step {
    const char* what;
    std::string from;
    std::optional<std::string> forwarded_for;
    bool signed_in;
  };
  const Step steps[] = {
      {"the stranger, through the proxy", kProxy, "198.51.100.66", false},
      {"the stranger, naming a hop before the proxy", kProxy, "203.0.113.1, 198.51.100.66", false},
      {"another client of the proxy", kProxy, "198.51.100.7", true},
      {"the proxy's own address", kProxy, std::nullopt, true},
  };
  for (const Step& step : steps) EXPECT_EQ(signs_in(right, step.from, step.forwarded_for), step.signed_in) << step.what;
}

TEST_F(ProxySignInTest, AClientNamingOthersInTheHeaderIsCountedByItsOwnAddress) {
  const std::string right(kTestInitialPassword);
  const std::string stranger = "127.0.0.66";
  guess(stranger, [](int i) { return "198.51.100." + std::to_string(i + 1); });
  EXPECT_FALSE(signs_in(right, stranger, std::string("198.51.100.200"))) << "still locked out";
  // The account is the same, so this shows that the lock-out holds for the address and not for Ana
  // everywhere.
  EXPECT_TRUE(signs_in(right, "127.0.0.3", std::nullopt)) << "another address";
}

}  // namespace
}  // namespace tidemarrow::server::testing
