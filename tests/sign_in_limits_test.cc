#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "auth/sign_in_limits.hh"

namespace tidemarrow {
namespace {

class SignInLimitsTest : public ::testing::Test {
 protected:
  // Fails `n` attempts that are let through, one after another at the
  // current time; answers how many were let through.
  int fail(const SignInKeys& keys, int n) {
    int admitted = 0;
    for (int i = 0; i < n; ++i) admitted += limiter_.admit(keys) ? 1 : 0;
    return admitted;
  }
  void wait_ms(std::int64_t ms) { now_ += ms; }

  std::int64_t now_ = 1'000'000;
  SignInLimiter limiter_{[this] { return now_; }};
  const SignInKeys ana_{"ana", "10.0.0.1"};
};

TEST_F(SignInLimitsTest, FiveFreeFailuresThenADelayThatDoubles) {
  EXPECT_EQ(fail(ana_, 5), 5);
  // After five the next try must wait 1 s, then 2 s, 4 s, … up to a minute.
  struct Step {
    std::int64_t wait_ms;
    bool admitted;
  };
  const Step steps[] = {
      {0, false},   {999, false}, {1, true},       // 6th failure after 1 s
      {1'999, false}, {1, true},                   // 7th after 2 s
      {3'999, false}, {1, true},                   // 8th after 4 s
      {8'000, true},  {16'000, true}, {32'000, true},  // 9th..11th
      {59'999, false}, {1, true},                  // capped at 60 s from here on
      {60'000, true},
  };
  int i = 0;
  for (const Step& step : steps) {
    wait_ms(step.wait_ms);
    EXPECT_EQ(limiter_.admit(ana_), step.admitted) << "step " << i;
    ++i;
  }
}

TEST_F(SignInLimitsTest, TwentyFailuresLockUntilForgottenAndRefusalsDoNotExtendIt) {
  for (int i = 0; i < 20; ++i) {
    wait_ms(60'000);
    ASSERT_TRUE(limiter_.admit(ana_)) << i;
  }
  const std::int64_t last_failure = now_;
  for (std::int64_t later : {60'000, 300'000, 899'999}) {
    now_ = last_failure + later;
    EXPECT_FALSE(limiter_.admit(ana_)) << later;
  }
  now_ = last_failure + 15 * 60'000;
  EXPECT_TRUE(limiter_.admit(ana_));
  // Forgotten: the count starts again.
  EXPECT_EQ(fail(ana_, 4), 4);
}

TEST_F(SignInLimitsTest, TheLoginAndTheAddressAreCountedApart) {
  // Guesses at Ana's password from five addresses: her login is held up
  // everywhere, the addresses and the other logins are not.
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(limiter_.admit({"ana", "10.0.0." + std::to_string(i)}));
  EXPECT_FALSE(limiter_.admit({"ana", "10.0.0.99"}));
  EXPECT_FALSE(limiter_.admit({"ana", ""}));
  EXPECT_TRUE(limiter_.admit({"bruno", "10.0.0.1"}));

  // One address guessing at many logins is stopped by its own count.
  SignInLimiter fresh([this] { return now_; });
  for (int i = 0; i < 20; ++i) {
    wait_ms(60'000);
    ASSERT_TRUE(fresh.admit({"login-" + std::to_string(i), "10.9.9.9"})) << i;
  }
  wait_ms(60'000);
  EXPECT_FALSE(fresh.admit({"someone-new", "10.9.9.9"}));
  EXPECT_TRUE(fresh.admit({"someone-new", "10.9.9.8"}));
  // A local call has no address and is counted by its login alone.
  EXPECT_TRUE(fresh.admit({"someone-else", ""}));
}

// A stranger at one address has failed 20 times at Ana's password (and goes
// on trying): who is let in, from where, how long after the last failure.
TEST_F(SignInLimitsTest, AStrangersGuessesLockTheirAddressOutNotTheAccount) {
  const std::string stranger = "10.6.6.6";
  struct Case {
    const char* what;
    SignInKeys keys;
    std::int64_t after_ms;  // after the stranger's last counted failure
    bool admitted;
  };
  const Case cases[] = {
      {"the stranger's address, at once", {"ana", stranger}, 0, false},
      {"the stranger's address, after the delay", {"ana", stranger}, 60'000, false},
      {"the stranger's address, just before it is forgotten", {"ana", stranger}, 15 * 60'000 - 1, false},
      {"the stranger's address, once forgotten", {"ana", stranger}, 15 * 60'000, true},
      {"another login from the stranger's address", {"bruno", stranger}, 60'000, false},
      {"Ana's own address, within the delay", {"ana", "10.0.0.1"}, 59'999, false},
      {"Ana's own address, after the delay", {"ana", "10.0.0.1"}, 60'000, true},
      {"a third address, at once", {"ana", "10.0.0.3"}, 0, false},
      {"a third address, after the delay", {"ana", "10.0.0.3"}, 60'000, true},
      {"a local call, after the delay", {"ana", ""}, 60'000, true},
      {"another login from a third address, at once", {"bruno", "10.0.0.3"}, 0, true},
  };
  for (const Case& c : cases) {
    std::int64_t now = 1'000'000;
    SignInLimiter limiter([&now] { return now; });
    // Ana herself mistyped twice, from her own address.
    ASSERT_TRUE(limiter.admit({"ana", "10.0.0.1"}));
    ASSERT_TRUE(limiter.admit({"ana", "10.0.0.1"}));
    int counted = 0;
    while (counted < 20) {
      if (limiter.admit({"ana", stranger})) ++counted;
      now += 1'000;
    }
    const std::int64_t last_failure = now - 1'000;
    // Refused tries past the lock-out neither count nor extend anything.
    for (int i = 0; i < 30; ++i) ASSERT_FALSE(limiter.admit({"ana", stranger}));
    now = last_failure + c.after_ms;
    EXPECT_EQ(limiter.admit(c.keys), c.admitted) << c.what;
  }
}

TEST_F(SignInLimitsTest, AfterHerSuccessTheStrangersAddressStaysLockedOut) {
  for (int i = 0; i < 20; ++i) {
    wait_ms(60'000);
    ASSERT_TRUE(limiter_.admit({"ana", "10.6.6.6"})) << i;
  }
  wait_ms(60'000);
  ASSERT_TRUE(limiter_.admit({"ana", "10.0.0.3"}));
  limiter_.succeeded({"ana", "10.0.0.3"});
  // Her login starts afresh everywhere but where the stranger is.
  EXPECT_TRUE(limiter_.admit({"ana", "10.0.0.4"}));
  EXPECT_FALSE(limiter_.admit({"ana", "10.6.6.6"}));
  EXPECT_FALSE(limiter_.admit({"carla", "10.6.6.6"}));
}

TEST_F(SignInLimitsTest, ASuccessClearsItsLoginAndTakesItsOwnCountBackFromTheAddress) {
  EXPECT_EQ(fail(ana_, 4), 4);
  ASSERT_TRUE(limiter_.admit(ana_));
  limiter_.succeeded(ana_);
  // The address holds the four real failures only: one more is free.
  EXPECT_TRUE(limiter_.admit({"bruno", "10.0.0.1"}));
  EXPECT_FALSE(limiter_.admit({"carla", "10.0.0.1"}));
  // Ana's login starts afresh (seen from another address).
  EXPECT_EQ(fail({"ana", "10.0.0.3"}, 6), 5);
}

TEST_F(SignInLimitsTest, TheTablesStayBounded) {
  SignInLimitRules rules;
  rules.max_tracked = 3;
  SignInLimiter small([this] { return now_; }, rules);
  for (int i = 0; i < 10; ++i) {
    wait_ms(1);
    ASSERT_TRUE(small.admit({"login-" + std::to_string(i), "addr-" + std::to_string(i)}));
  }
  // The newest are kept: the latest login still counts.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(small.admit({"login-9", "addr-x"}));
  EXPECT_FALSE(small.admit({"login-9", "addr-y"}));
}

TEST_F(SignInLimitsTest, AVeryLongLoginIsCountedLikeAnyOther) {
  const SignInKeys huge{std::string(1'000'000, 'x'), "10.0.0.5"};
  EXPECT_EQ(fail(huge, 6), 5);
  // A login that differs only past the first kilobytes is another login.
  SignInKeys other = huge;
  other.login.back() = 'y';
  EXPECT_TRUE(limiter_.admit({other.login, "10.0.0.6"}));
  limiter_.succeeded(huge);
  EXPECT_TRUE(limiter_.admit({huge.login, "10.0.0.7"}));
}

}  // namespace
}  // namespace tidemarrow
