#pragma once
// The managed state of keep-awake: while it is on, a request that keeps the
// computer from sleeping is held by a thread of its own, and the state holds
// that request's stop handle. Dropping the handle tells the thread to
// release the request and end. No handle means keep-awake is off; the setup
// step registers the state off.

#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "auth/auth_state.hh"
#include "base/result.hh"

namespace tidemarrow {

class KeepAwakeState {
 public:
  // Whatever stops the running keep-awake request when it is destroyed.
  class StopHandle {
   public:
    virtual ~StopHandle() = default;
  };

  KeepAwakeState() = default;
  KeepAwakeState(const KeepAwakeState&) = delete;
  KeepAwakeState& operator=(const KeepAwakeState&) = delete;

  // Runs op(handle) under the lock, `handle` being the stored stop handle
  // (empty while off); `op` returns a Result. When an earlier op ended by an
  // exception while holding the lock, every later call fails with the
  // poisoned-lock text.
  template <class Op>
  std::invoke_result_t<Op&, std::unique_ptr<StopHandle>&> with_lock(Op&& op) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return make_error(std::string(kPoisonedLockText));
    try {
      return op(handle_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  bool is_on() {
    std::lock_guard lock(mutex_);
    return handle_ != nullptr;
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<StopHandle> handle_;
  bool poisoned_ = false;
};

}  // namespace tidemarrow
