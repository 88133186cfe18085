#pragma once
// At most so many calls per key in each window of time (a fixed window that
// starts with the key's first call in it), e.g. a session's error reports:
//
//   CallQuota reports(60, 60'000);
//   if (!reports.take(token_hash)) … refuse …
//
// Keys whose window has passed are dropped as the table fills, so it holds
// about as many keys as were active in the last window. Thread-safe.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace tidemarrow::server {

class CallQuota {
 public:
  // Milliseconds of a clock that never goes back.
  using Clock = std::function<std::int64_t()>;
  static std::int64_t steady_ms();

  CallQuota(int calls_per_window, std::int64_t window_ms, Clock clock = &steady_ms);
  CallQuota(const CallQuota&) = delete;
  CallQuota& operator=(const CallQuota&) = delete;

  // Counts one call for the key; false (and not counted) once the key has
  // used up its window.
  bool take(std::string_view key);

 private:
  struct Window {
    std::int64_t start_ms = 0;
    int calls = 0;
  };

  int calls_per_window_;
  std::int64_t window_ms_;
  Clock clock_;
  std::mutex mutex_;
  std::map<std::string, Window, std::less<>> windows_;
  std::size_t sweep_at_ = 1024;
};

}  // namespace tidemarrow::server
