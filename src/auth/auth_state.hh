#pragma once
// The managed state of the local accounts: the path of `users.json` and the
// one lock that every account operation holds for its whole
// read-modify-write. It keeps no copy of the file. Beside it, the counts
// of failed sign-ins, which live only as long as the process.

#include <filesystem>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>

#include "auth/passwords.hh"
#include "auth/sign_in_limits.hh"
#include "base/result.hh"

namespace tidemarrow {

inline constexpr std::string_view kPoisonedLockText = "poisoned lock: another task failed inside";

class AuthState {
 public:
  // `sign_in_clock` is the sign-in limits' clock; only tests pass another.
  explicit AuthState(std::filesystem::path users_path, HashCost hash_cost = HashCost::Interactive,
                     SignInLimiter::Clock sign_in_clock = &SignInLimiter::steady_ms)
      : path_(std::move(users_path)), hash_cost_(hash_cost), limits_(std::move(sign_in_clock)) {}
  AuthState(const AuthState&) = delete;
  AuthState& operator=(const AuthState&) = delete;

  const std::filesystem::path& users_path() const { return path_; }
  SignInLimiter& sign_in_limits() { return limits_; }
  // The cost of the hashes made for these accounts (new and upgraded ones).
  HashCost hash_cost() const { return hash_cost_; }

  // Runs op(users_path) under the lock; `op` returns a Result. When an
  // earlier op ended by an exception while holding the lock, the state is
  // broken for good and every later call fails with the poisoned-lock text.
  template <class Op>
  std::invoke_result_t<Op&, const std::filesystem::path&> with_lock(Op&& op) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return make_error(std::string(kPoisonedLockText));
    try {
      return op(path_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

 private:
  std::filesystem::path path_;
  HashCost hash_cost_;
  SignInLimiter limits_;
  std::mutex mutex_;
  bool poisoned_ = false;
};

}  // namespace tidemarrow
