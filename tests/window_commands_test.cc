#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/window_commands.hh"
#include "app/dispatch/dispatcher.hh"
#include "app/dispatch/registry.hh"
#include "support/app_fixture.hh"

namespace tidemarrow::commands {
namespace {

using dispatch::PaneBounds;
using nlohmann::json;

// ---- the pane's address ---------------------------------------------------------

struct UrlCase {
  const char* input;
  const char* admitted;  // the address the pane loads; nullptr when refused
  std::string_view refusal = {};
};

TEST(AsanaPaneUrl, AdmitsHttpsOnTheWebAppHostAndBelowTheDomain) {
  const std::vector<UrlCase> cases = {
      {"https://app.asana.com/0/1/2", "https://app.asana.com/0/1/2"},
      {"https://app.asana.com", "https://app.asana.com/"},
      {"HTTPS://APP.Asana.COM/0/Ab", "https://app.asana.com/0/Ab"},
      {"  https://app.asana.com/x \n", "https://app.asana.com/x"},
      {"https://app.asa\tna.com/x", "https://app.asana.com/x"},
      {"https://form.asana.com/?k=1#top", "https://form.asana.com/?k=1#top"},
      {"https://a.b.asana.com/", "https://a.b.asana.com/"},
      {"https://app.asana.com:443/p", "https://app.asana.com/p"},
      {"https://app.asana.com:8443/p", "https://app.asana.com:8443/p"},
      {"https://app%2Easana.com/p", "https://app.asana.com/p"},
      {"https:app.asana.com/p", "https://app.asana.com/p"},
      {"https:\\\\app.asana.com\\0\\1?q=a\\b", "https://app.asana.com/0/1?q=a\\b"},
      {"https://me:secret@app.asana.com/", "https://me:secret@app.asana.com/"},
  };
  for (const UrlCase& c : cases) {
    Result<std::string> checked = check_asana_pane_url(c.input);
    ASSERT_TRUE(checked.ok()) << c.input << ": " << checked.error_text();
    EXPECT_EQ(checked.value(), c.admitted) << c.input;
  }
}

TEST(AsanaPaneUrl, RefusesOtherPagesAndTextThatIsNoAddress) {
  const std::vector<UrlCase> cases = {
      {"http://app.asana.com/0/1", nullptr, kOnlyAsanaPagesText},
      {"https://asana.com/", nullptr, kOnlyAsanaPagesText},
      {"https://notasana.com/", nullptr, kOnlyAsanaPagesText},
      {"https://app.asana.com.evil.example/", nullptr, kOnlyAsanaPagesText},
      // The host is what follows the last "@", and a backslash ends it.
      {"https://app.asana.com@evil.example/", nullptr, kOnlyAsanaPagesText},
      {"https://evil.example\\@app.asana.com/", nullptr, kOnlyAsanaPagesText},
      {"https://evil.example#@app.asana.com/", nullptr, kOnlyAsanaPagesText},
      {"https://127.0.0.1/", nullptr, kOnlyAsanaPagesText},
      {"https://[::1]/", nullptr, kOnlyAsanaPagesText},
      {"file:///etc/passwd", nullptr, kOnlyAsanaPagesText},
      {"javascript:alert(1)", nullptr, kOnlyAsanaPagesText},
      {"wss://app.asana.com/", nullptr, kOnlyAsanaPagesText},
      // Slashes after the scheme are skipped, as a browser does: the host is "path".
      {"https:///path", nullptr, kOnlyAsanaPagesText},
      {"", nullptr, kNotAWebAddressText},
      {"app.asana.com/0/1", nullptr, kNotAWebAddressText},
      {"https://", nullptr, kNotAWebAddressText},
      {"https://me@/", nullptr, kNotAWebAddressText},
      {"https://app.asana.com:99999/", nullptr, kNotAWebAddressText},
      {"https://app.asana.com:44x/", nullptr, kNotAWebAddressText},
      {"https://app asana.com/", nullptr, kNotAWebAddressText},
      {"https://app%20asana.com/", nullptr, kNotAWebAddressText},
      {"https://[::1/", nullptr, kNotAWebAddressText},
      {"https://1.2.3.999999999999/", nullptr, kNotAWebAddressText},
      {"1https://app.asana.com/", nullptr, kNotAWebAddressText},
  };
  for (const UrlCase& c : cases) {
    Result<std::string> checked = check_asana_pane_url(c.input);
    ASSERT_FALSE(checked.ok()) << c.input << " was admitted as " << checked.value();
    EXPECT_EQ(checked.error_text(), c.refusal) << c.input;
  }
}

// Pages the pane asks for (pop-ups, its own navigations): Asana and the two
// sign-in services stay inside, everything else goes to the browser.
TEST(AsanaPanePages, KeepAsanaAndTheSignInHostsInsideAndNothingThatMerelyLooksLikeThem) {
  struct Case {
    const char* address;
    bool inside;
  };
  const std::vector<Case> cases = {
      {"https://app.asana.com/0/1/2", true},
      {"https://asana.com/guide", true},
      {"https://www.asana.com/", true},
      {"HTTPS://Accounts.Google.COM/o/oauth2/auth?x=1", true},
      {"https://login.microsoftonline.com/common/oauth2", true},
      {"https://eu.login.microsoftonline.com/", true},
      {"https://app.asana.com:8443/", true},
      {"https://app%2Easana.com/", true},
      // Plain http never holds a sign-in inside the app.
      {"http://app.asana.com/", false},
      {"http://accounts.google.com/", false},
      // Look-alikes: another domain ending in the same letters, a suffix
      // after the real name, credentials or a fragment hiding the host.
      {"https://notasana.com/", false},
      {"https://app.asana.com.evil.example/", false},
      {"https://asana.com.evil.example/", false},
      {"https://app.asana.com@evil.example/", false},
      {"https://evil.example\\@app.asana.com/", false},
      {"https://evil.example#@app.asana.com/", false},
      {"https://evil.example?@accounts.google.com/", false},
      {"https://evilaccounts.google.com/", false},
      {"https://x.accounts.google.com/", false},
      {"https://mail.google.com/", false},
      {"https://evillogin.microsoftonline.com/", false},
      {"https://login.microsoftonline.com.evil.example/", false},
      {"https://evil.example/app.asana.com", false},
      // No host, another scheme, an address, no address at all.
      {"about:blank", false},
      {"", false},
      {"javascript:location='https://app.asana.com/'", false},
      {"file:///app.asana.com/", false},
      {"https://127.0.0.1/", false},
      {"https://[::1]/", false},
      {"app.asana.com/0/1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(pane_keeps_inside(c.address), c.inside) << c.address;
}

TEST(AsanaPaneBounds, RaiseEachSizeToOneAndKeepThePosition) {
  EXPECT_EQ(pane_bounds(-12.5, -3, 0, 0), (PaneBounds{-12.5, -3, 1, 1}));
  EXPECT_EQ(pane_bounds(10, 20, 0.5, 300), (PaneBounds{10, 20, 1, 300}));
  EXPECT_EQ(pane_bounds(1, 2, -5, 1.25), (PaneBounds{1, 2, 1, 1.25}));
}

// ---- the commands through a dispatcher -----------------------------------------

class RecordingWindowHost final : public dispatch::WindowHost {
 public:
  Status open_asana_pane(std::string_view url, const PaneBounds& b) override {
    calls.push_back("open " + std::string(url) + " " + show(b));
    return answer;
  }
  Status set_asana_pane_bounds(const PaneBounds& b) override {
    calls.push_back("bounds " + show(b));
    return answer;
  }
  Status set_asana_pane_visible(bool visible) override {
    calls.push_back(visible ? "show" : "hide");
    return answer;
  }
  Status close_asana_pane() override {
    calls.push_back("close");
    return answer;
  }

  static std::string show(const PaneBounds& b) {
    json place = {b.x, b.y, b.width, b.height};
    return place.dump();
  }

  std::vector<std::string> calls;
  Status answer;
};

// Counts the requests held; refuses when told to; throws when told to.
struct FakeRequests {
  class Held final : public KeepAwakeState::StopHandle {
   public:
    explicit Held(int& active) : active_(active) { ++active_; }
    ~Held() override { --active_; }

   private:
    int& active_;
  };

  KeepAwakeRequest request() {
    return [this]() -> Result<std::unique_ptr<KeepAwakeState::StopHandle>> {
      ++requests;
      if (throw_next) throw std::runtime_error("the platform broke");
      if (!refusal.empty()) return make_error(refusal);
      return std::unique_ptr<KeepAwakeState::StopHandle>(new Held(active));
    };
  }

  int active = 0;
  int requests = 0;
  bool throw_next = false;
  std::string refusal;
};

class WindowCommandsTest : public ::testing::Test {
 protected:
  WindowCommandsTest() {
    register_window_commands(registry_, requests_.request());
    states_.manage(keep_awake_);
  }

  dispatch::Reply call(std::string_view name, const json& args, dispatch::WindowHost* window) {
    dispatch::Context ctx;
    ctx.window = window;
    return dispatcher_.call_and_wait(name, dispatch::Arguments::from_json(args), std::move(ctx));
  }
  std::string error(std::string_view name, const json& args, dispatch::WindowHost* window) {
    dispatch::Reply reply = call(name, args, window);
    EXPECT_FALSE(reply.ok()) << name << " answered " << (reply.ok() ? reply.value().text : "");
    return reply.ok() ? std::string() : reply.error_text();
  }
  void expect_null(std::string_view name, const json& args, dispatch::WindowHost* window) {
    dispatch::Reply reply = call(name, args, window);
    ASSERT_TRUE(reply.ok()) << name << ": " << reply.error_text();
    EXPECT_EQ(reply.value().text, "null") << name;
  }

  FakeRequests requests_;
  std::shared_ptr<KeepAwakeState> keep_awake_ = std::make_shared<KeepAwakeState>();
  dispatch::Registry registry_;
  dispatch::ManagedStates states_;
  dispatch::Dispatcher dispatcher_{registry_, states_, 1};
  RecordingWindowHost host_;
};

const json kPlace = {{"x", -4}, {"y", 30.5}, {"width", 0}, {"height", 600}};

TEST_F(WindowCommandsTest, PaneCommandsReachTheWindowWithTheCheckedAddressAndFlooredSizes) {
  json open = kPlace;
  open["url"] = "HTTPS://app.asana.com/0/1";
  expect_null("asana_pane_open", open, &host_);
  expect_null("asana_pane_bounds", {{"x", 12}, {"y", 0}, {"width", 0.5}, {"height", 300}}, &host_);
  expect_null("asana_pane_visible", {{"visible", false}}, &host_);
  expect_null("asana_pane_visible", {{"visible", true}}, &host_);
  expect_null("asana_pane_close", json::object(), &host_);
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"open https://app.asana.com/0/1 [-4.0,30.5,1.0,600.0]",
                                                   "bounds [12.0,0.0,1.0,300.0]", "hide", "show", "close"}));
}

TEST_F(WindowCommandsTest, TheWindowsRefusalIsTheAnswer) {
  host_.answer = make_error("No main window");
  EXPECT_EQ(error("asana_pane_close", json::object(), &host_), "No main window");
}

TEST_F(WindowCommandsTest, WithoutAWindowEveryPaneCommandAnswersNoMainWindow) {
  json open = kPlace;
  open["url"] = "https://app.asana.com/0/1";
  EXPECT_EQ(error("asana_pane_open", open, nullptr), "No main window");
  EXPECT_EQ(error("asana_pane_bounds", kPlace, nullptr), "No main window");
  EXPECT_EQ(error("asana_pane_visible", {{"visible", true}}, nullptr), "No main window");
  EXPECT_EQ(error("asana_pane_close", json::object(), nullptr), "No main window");
}

TEST_F(WindowCommandsTest, TheAddressIsCheckedBeforeTheWindowIsLookedFor) {
  json open = kPlace;
  open["url"] = "https://evil.example/";
  EXPECT_EQ(error("asana_pane_open", open, nullptr), kOnlyAsanaPagesText);
  EXPECT_EQ(error("asana_pane_open", open, &host_), kOnlyAsanaPagesText);
  open["url"] = "not an address";
  EXPECT_EQ(error("asana_pane_open", open, &host_), kNotAWebAddressText);
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(WindowCommandsTest, ArgumentsAreDecodedBeforeTheWindowIsTouched) {
  EXPECT_EQ(error("asana_pane_bounds", {{"x", "12"}, {"y", 0}, {"width", 1}, {"height", 1}}, &host_).rfind(
                "invalid args `x` for command `asana_pane_bounds`: ", 0),
            0u);
  EXPECT_EQ(error("asana_pane_bounds", {{"y", 0}, {"width", 1}, {"height", 1}}, &host_),
            "invalid args `x` for command `asana_pane_bounds`: command asana_pane_bounds missing required key x");
  EXPECT_EQ(error("asana_pane_visible", {{"visible", 1}}, &host_).rfind(
                "invalid args `visible` for command `asana_pane_visible`: ", 0),
            0u);
  EXPECT_EQ(error("asana_pane_open", kPlace, &host_),
            "invalid args `url` for command `asana_pane_open`: command asana_pane_open missing required key url");
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(WindowCommandsTest, KeepAwakeHoldsOneRequestAtATimeAndReleasesIt) {
  expect_null("set_keep_awake", {{"on", false}}, nullptr);
  EXPECT_EQ(requests_.requests, 0);
  expect_null("set_keep_awake", {{"on", true}}, nullptr);
  expect_null("set_keep_awake", {{"on", true}}, nullptr);
  EXPECT_EQ(requests_.requests, 2);
  EXPECT_EQ(requests_.active, 1);
  EXPECT_TRUE(keep_awake_->is_on());
  expect_null("set_keep_awake", {{"on", false}}, nullptr);
  EXPECT_EQ(requests_.active, 0);
  EXPECT_FALSE(keep_awake_->is_on());
}

TEST_F(WindowCommandsTest, ARefusedKeepAwakeIsOffAndAnswersThePlatformsText) {
  expect_null("set_keep_awake", {{"on", true}}, nullptr);
  requests_.refusal = "Keep-awake is not available: no bus";
  EXPECT_EQ(error("set_keep_awake", {{"on", true}}, nullptr), "Keep-awake is not available: no bus");
  EXPECT_EQ(requests_.active, 0);  // the old request went first
  EXPECT_FALSE(keep_awake_->is_on());
}

TEST_F(WindowCommandsTest, AKeepAwakeThatBrokeInsideItsLockPoisonsIt) {
  requests_.throw_next = true;
  EXPECT_EQ(error("set_keep_awake", {{"on", true}}, nullptr), dispatch::command_crashed_text("set_keep_awake"));
  requests_.throw_next = false;
  EXPECT_EQ(error("set_keep_awake", {{"on", false}}, nullptr), "poisoned lock: another task failed inside");
  EXPECT_EQ(error("set_keep_awake", {{"on", true}}, nullptr), "poisoned lock: another task failed inside");
}

// ---- the whole core, as the command service and the runner have it -------------

TEST(WindowCommandsInTheCore, HaveNoWindowAndNothingThatKeepsTheComputerAwake) {
  testing::TestApp app;
  EXPECT_EQ(app.ok("set_keep_awake", R"({"on":false})"), json(nullptr));
  EXPECT_EQ(app.error("set_keep_awake", R"({"on":true})"), kKeepAwakeUnsupportedText);
  EXPECT_EQ(app.error("asana_pane_close"), "No main window");
  EXPECT_EQ(app.error("asana_pane_visible", R"({"visible":false})"), "No main window");
  EXPECT_EQ(app.error("asana_pane_bounds", R"({"x":1,"y":2,"width":3,"height":4})"), "No main window");
  EXPECT_EQ(app.error("asana_pane_open", R"({"url":"https://app.asana.com/","x":1,"y":2,"width":3,"height":4})"),
            "No main window");
  EXPECT_EQ(app.error("set_keep_awake"),
            "invalid args `on` for command `set_keep_awake`: command set_keep_awake missing required key on");
}

}  // namespace
}  // namespace tidemarrow::commands
