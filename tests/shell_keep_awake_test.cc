/*
 * Drives switch_keep_awake with a fake inhibitor that counts requests made and requests still
 * held, then with the desktop's real inhibitors. Control passes from the switch to inhibit(), and
 * the handle that comes back stays with KeepAwakeState until the switch drops it, so `active`
 * shows what the state holds. `requests` only grows, which tells a repeated request from one that
 * was skipped.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "shell/keep_awake.hh"

namespace tidemarrow::shell {
namespace {

// Counts the requests held; refuses when told to.
class FakeInhibitor final : public SleepInhibitor {
 public:
  // Its lifetime is the request: construction raises the inhibitor's count and destruction lowers
  // it. The reference points into the FakeInhibitor, so a handle must be gone before its inhibitor
  // is.
  class Held final : public KeepAwakeState::StopHandle {
   public:
    explicit Held(int& active) : active_(active) { ++active_; }
    ~Held() override { --active_; }

   private:
    int& active_;
  };

  Result<std::unique_ptr<KeepAwakeState::StopHandle>> inhibit() override {
    ++requests;
    if (!refusal.empty()) return make_error(refusal);
    return std::unique_ptr<KeepAwakeState::StopHandle>(new Held(active));
  }

  int active = 0;
  int requests = 0;
  std::string refusal;
};

TEST(KeepAwakeSwitch, OffWhileOffAsksForNothing) {
  KeepAwakeState state;
  FakeInhibitor inhibitor;
  EXPECT_TRUE(switch_keep_awake(state, inhibitor, false).ok());
  EXPECT_EQ(inhibitor.requests, 0);
  EXPECT_FALSE(state.is_on());
}

TEST(KeepAwakeSwitch, OnTwiceHoldsExactlyOneRequestAndOffReleasesIt) {
  KeepAwakeState state;
  FakeInhibitor inhibitor;
  ASSERT_TRUE(switch_keep_awake(state, inhibitor, true).ok());
  ASSERT_TRUE(switch_keep_awake(state, inhibitor, true).ok());
  // Switching on again asks anew and lets the old handle go: two requests made, one still active.
  EXPECT_EQ(inhibitor.requests, 2);
  EXPECT_EQ(inhibitor.active, 1);
  EXPECT_TRUE(state.is_on());
  ASSERT_TRUE(switch_keep_awake(state, inhibitor, false).ok());
  EXPECT_EQ(inhibitor.active, 0);
  EXPECT_FALSE(state.is_on());
}

TEST(KeepAwakeSwitch, ARefusedRequestLeavesItOffWithTheText) {
  KeepAwakeState state;
  FakeInhibitor inhibitor;
  ASSERT_TRUE(switch_keep_awake(state, inhibitor, true).ok());
  // Set only after a successful switch, so the refusal meets a state that already holds a request.
  inhibitor.refusal = "Keep-awake is not available: no bus";
  Status refused = switch_keep_awake(state, inhibitor, true);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error_text(), "Keep-awake is not available: no bus");
  EXPECT_EQ(inhibitor.active, 0);  // the old request went first
  EXPECT_FALSE(state.is_on());
}

TEST(KeepAwakeSwitch, TheFirstInhibitorThatWorksHoldsTheRequest) {
  auto refusing = std::make_unique<FakeInhibitor>();
  refusing->refusal = "Keep-awake is not available: no system bus";
  auto working = std::make_unique<FakeInhibitor>();
  // The chain takes ownership, so this plain pointer is the way left to read the count.
  FakeInhibitor* working_view = working.get();
  std::vector<std::unique_ptr<SleepInhibitor>> chain;
  chain.push_back(std::move(refusing));
  chain.push_back(std::move(working));
  FirstAvailableInhibitor first(std::move(chain));
  // Declared after `first` so that it is destroyed earlier, while the counter its handle lowers
  // still exists.
  KeepAwakeState state;
  ASSERT_TRUE(switch_keep_awake(state, first, true).ok());
  EXPECT_EQ(working_view->active, 1);
}

// Without any bus the desktop's inhibitors answer one error text and
// nothing is held.
TEST(DesktopInhibitors, WithoutABusAnswerAnErrorText) {
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tidemarrow-test-bus", 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tidemarrow-test-bus", 1);
  std::unique_ptr<SleepInhibitor> desktop = make_desktop_inhibitor(nullptr);
  KeepAwakeState state;
  Status refused = switch_keep_awake(state, *desktop, true);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error_text().starts_with("Keep-awake is not available: ")) << refused.error_text();
  EXPECT_FALSE(state.is_on());
}

}  // namespace
}  // namespace tidemarrow::shell
