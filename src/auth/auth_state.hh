#pragma once
// The managed state of the local accounts: the path of `users.json` and the
// one lock that every account operation holds for its whole
// read-modify-write. Beside it, the counts of failed sign-ins, which live
// only as long as the process, and the last read of the file the lookups
// made: the service looks up the acting person at every request, and the
// file is read again each time, but parsed again only when its bytes
// differ from that read's (any change, by this process or another, is seen
// at the next lookup).

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>

#include "auth/passwords.hh"
#include "auth/sign_in_limits.hh"
#include "base/result.hh"

namespace tidemarrow {

struct KeptUsersRead;  // users_file.hh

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
    return with_lock_kept([&](const std::filesystem::path& path, std::shared_ptr<const KeptUsersRead>&) {
      return op(path);
    });
  }
  // The same, with the last read kept beside the path for `op` to use and
  // replace (null before the first).
  template <class Op>
  std::invoke_result_t<Op&, const std::filesystem::path&, std::shared_ptr<const KeptUsersRead>&> with_lock_kept(
      Op&& op) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return make_error(std::string(kPoisonedLockText));
    try {
      return op(path_, kept_read_);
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
  std::shared_ptr<const KeptUsersRead> kept_read_;
};

}  // namespace tidemarrow
