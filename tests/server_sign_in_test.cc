// Signing in over real HTTP in front of the real command core, with the
// sign-in limits' clock in the test's hand: a stranger guessing at someone's
// password from one address locks that address out, never the account;
// behind a trusted proxy the lock-out counts the client the proxy names, and
// a client that sends the header itself is counted by its own address.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/serve/core_backend.hh"
#include "server/http_service.hh"
#include "server_fakes.hh"
#include "support/app_fixture.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::server::testing {
namespace {

using nlohmann::json;
using namespace nlohmann::literals;
using tidemarrow::testing::kTestInitialPassword;

// A service in front of the real core, with the sign-in limits' clock in
// the test's hand; a suite that trusts proxies names them.
class SignInServiceTest : public ::testing::Test {
 protected:
  virtual std::vector<std::string> trusted_proxies() const { return {}; }

  void SetUp() override {
    SetupOptions setup = tidemarrow::testing::test_setup_options(dir_.path(), notices_, std::string(kTestInitialPassword));
    setup.sign_in_clock = [this] { return now_ms_.load(); };
    Result<std::unique_ptr<AppCore>> core = setup_app(setup);
    ASSERT_TRUE(core.ok()) << core.error_text();
    core_ = std::move(core).value();
    ServeOptions options;
    options.port = 0;
    options.data_dir = (dir_ / "service").string();
    options.threads = 4;
    options.trusted_proxies = trusted_proxies();
    Result<std::unique_ptr<HttpService>> started = HttpService::start(options, backend_over(*core_));
    ASSERT_TRUE(started.ok()) << started.error_text();
    service_ = std::move(started).value();
  }
  void TearDown() override {
    service_.reset();
    core_.reset();
  }

  // `from`: the loopback address the client sends from.
  Answer login(const std::string& who, const std::string& password, const std::string& from,
               const httplib::Headers& headers = {}) {
    httplib::Client c("127.0.0.1", service_->port());
    c.set_read_timeout(30, 0);
    c.set_interface(from);
    return invoke(c, "auth_login", json{{"login", who}, {"password", password}}.dump(), "", headers);
  }

  tidemarrow::testing::TempDir dir_;
  std::ostringstream notices_;
  std::atomic<std::int64_t> now_ms_{1'000'000};
  std::unique_ptr<AppCore> core_;
  std::unique_ptr<HttpService> service_;
};

class ServerSignInTest : public SignInServiceTest {};

TEST_F(ServerSignInTest, AStrangersGuessesLockTheirAddressOutAndAnaGetsInFromElsewhereAfterTheDelay) {
  const std::string right(kTestInitialPassword);
  const std::string stranger = "127.0.0.66";
  const json wrong = error("Wrong email or password");
  const std::string accounts = tidemarrow::testing::read_text_file(dir_ / "users.json");

  // Ana mistyped once from her own address; then the stranger guesses at
  // her password, each guess as soon as the delay lets it through, until 20
  // have counted.
  ASSERT_EQ(login("Ana", "typo", "127.0.0.1").body, wrong);
  for (int counted = 0; counted < 20; ++counted) {
    now_ms_ += 60'000;
    ASSERT_EQ(login("Ana", "guess-" + std::to_string(counted), stranger).body, wrong) << counted;
  }
  const std::int64_t last_failure = now_ms_;

  struct Step {
    const char* what;
    std::int64_t after_ms;  // after the stranger's last counted failure
    const char* who;
    std::string from;
    bool signed_in;
  };
  const Step steps[] = {
      // Within the delay her login waits, from everywhere.
      {"the stranger's address, at once", 0, "Ana", stranger, false},
      {"her own address, within the delay", 59'000, "Ana", "127.0.0.1", false},
      {"a third address, within the delay", 59'999, "Ana", "127.0.0.3", false},
      // The stranger's address stays locked out, for her login and any other.
      {"the stranger's address, after the delay", 60'000, "Ana", stranger, false},
      {"another login from the stranger's address", 60'000, "Bruno", stranger, false},
      {"another login from a third address", 60'000, "Bruno", "127.0.0.3", true},
      // Past the delay she gets in from a third address and from her own.
      {"a third address, after the delay", 60'000, "Ana", "127.0.0.3", true},
      {"her own address, after the delay", 60'000, "Ana", "127.0.0.1", true},
      {"the stranger's address, still", 14 * 60'000, "Ana", stranger, false},
  };
  for (const Step& step : steps) {
    now_ms_ = last_failure + step.after_ms;
    const Answer a = login(step.who, right, step.from);
    ASSERT_EQ(a.status, 200) << step.what;
    if (step.signed_in) {
      EXPECT_EQ(a.body.value("/ok/login"_json_pointer, ""), step.who) << step.what << ": " << a.body.dump();
      EXPECT_FALSE(a.session_token.empty()) << step.what;
    } else {
      EXPECT_EQ(a.body, wrong) << step.what;
      EXPECT_EQ(a.session_token, "") << step.what;
    }
  }
  // Nothing about the accounts was written.
  EXPECT_EQ(tidemarrow::testing::read_text_file(dir_ / "users.json"), accounts);
}

TEST_F(ServerSignInTest, GuessesAtOneLoginFromManyAddressesOnlyDelayIt) {
  const std::string right(kTestInitialPassword);
  const json wrong = error("Wrong email or password");
  // 25 guesses, each from an address of its own and as soon as the delay
  // lets it through: no address reaches its own lock-out.
  for (int i = 0; i < 25; ++i) {
    now_ms_ += 60'000;
    ASSERT_EQ(login("Carla", "guess", "127.0.1." + std::to_string(i + 1)).body, wrong) << i;
  }
  EXPECT_EQ(login("Carla", right, "127.0.0.9").body, wrong);
  now_ms_ += 60'000;
  EXPECT_EQ(login("Carla", right, "127.0.0.9").body.value("/ok/login"_json_pointer, ""), "Carla");
}

constexpr const char* kProxy = "127.0.0.9";

class ProxySignInTest : public SignInServiceTest {
 protected:
  std::vector<std::string> trusted_proxies() const override { return {kProxy}; }

  bool signs_in(const std::string& password, const std::string& from, std::optional<std::string> forwarded_for) {
    httplib::Headers headers;
    if (forwarded_for) headers.emplace("X-Forwarded-For", *forwarded_for);
    const Answer a = login("Ana", password, from, headers);
    EXPECT_EQ(a.status, 200);
    return !a.session_token.empty();
  }
  // 20 wrong guesses at Ana's password, each as soon as the delay lets it
  // through; then the delay passes.
  void guess(const std::string& from, const std::function<std::optional<std::string>(int)>& forwarded_for) {
    for (int i = 0; i < 20; ++i) {
      now_ms_ += 60'000;
      ASSERT_FALSE(signs_in("guess-" + std::to_string(i), from, forwarded_for(i))) << i;
    }
    now_ms_ += 60'000;
  }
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
  EXPECT_TRUE(signs_in(right, "127.0.0.3", std::nullopt)) << "another address";
}

}  // namespace
}  // namespace tidemarrow::server::testing
