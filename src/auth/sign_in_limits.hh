#pragma once
// A limit on guessing passwords: failed sign-ins are counted per login, per
// client address and per login from each address. The first few failures
// cost nothing; after that each further attempt must wait a delay that
// doubles with every failure, up to a cap. After many, an address, and a
// login from that address, is refused outright until its failures are
// forgotten, a while after the last one. A login on its own is never
// refused outright: a stranger who guesses at someone's password from one
// address locks that address out, not the account, so its owner gets in
// from elsewhere once the capped delay has passed.
//
// A refused attempt is answered at once, with the same text as a wrong
// password and without looking at the password, so the right password is
// refused too and nothing tells a guesser the limit from a miss. Nothing
// here sleeps: a waiting client holds up no thread and no lock.
//
// An attempt counts as a failure from the moment it is let through; a
// sign-in that then succeeds clears its login's failures (from anywhere and
// from its address) and takes its own count back from the address.
// Thread-safe.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace tidemarrow {

struct SignInLimitRules {
  // Failures that cost no delay.
  int free_failures = 5;
  // From this many failures on, an address (and a login from it) is refused
  // until forgotten; a login alone only waits the delay.
  int lockout_failures = 20;
  // The delay after the first failure past the free ones; it doubles with
  // each further failure, up to max_delay_ms.
  std::int64_t first_delay_ms = 1'000;
  std::int64_t max_delay_ms = 60'000;
  // Failures are forgotten this long after the last one (which also ends a
  // lockout).
  std::int64_t forget_after_ms = 15 * 60'000;
  // Counters kept per kind; past it, the forgotten ones go first, then the
  // oldest.
  std::size_t max_tracked = 10'000;
};

// What one attempt is counted under: the typed login as logins compare
// (normalized), and the client's address (empty: a local call, which has
// no address count of its own; its login is locked out as one address's).
struct SignInKeys {
  std::string login;
  std::string client;
};

class SignInLimiter {
 public:
  // Milliseconds of a clock that never goes back.
  using Clock = std::function<std::int64_t()>;
  static std::int64_t steady_ms();

  explicit SignInLimiter(Clock clock = &steady_ms, SignInLimitRules rules = {});
  SignInLimiter(const SignInLimiter&) = delete;
  SignInLimiter& operator=(const SignInLimiter&) = delete;

  // Whether the attempt may check its password now. A let-through attempt
  // is counted as a failure for its login, its address and the pair.
  bool admit(const SignInKeys& keys);
  // The attempt succeeded: its login's failures and the pair's are cleared
  // and its count is taken back from the address.
  void succeeded(const SignInKeys& keys);

 private:
  struct Failures {
    int count = 0;
    std::int64_t last_ms = 0;
  };
  using Table = std::map<std::string, Failures, std::less<>>;
  enum class Lockout { Applies, DelayOnly };

  bool blocked(Table& table, std::string_view key, std::int64_t now, Lockout lockout);
  void count_failure(Table& table, std::string_view key, std::int64_t now);
  void make_room(Table& table, std::int64_t now);

  Clock clock_;
  SignInLimitRules rules_;
  std::mutex mutex_;
  Table by_login_;
  Table by_client_;
  // Keyed by the address and the login together.
  Table by_pair_;
};

}  // namespace tidemarrow
