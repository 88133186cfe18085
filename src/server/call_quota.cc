/*
 * Counts calls per key under one mutex, held from lookup to increment so that concurrent calls
 * cannot exceed the limit.
 */
#include "server/call_quota.hh"

#include <algorithm>
#include <chrono>

namespace tidemarrow::server {

std::int64_t CallQuota::steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

CallQuota::CallQuota(int calls_per_window, std::int64_t window_ms, Clock clock)
    : calls_per_window_(calls_per_window), window_ms_(window_ms), clock_(std::move(clock)) {}

bool CallQuota::take(std::string_view key) {
  // Read before locking, so another thread may have stored a later start; the signed age is then
  // negative and the window stands.
  const std::int64_t now = clock_();
  std::lock_guard lock(mutex_);
  if (windows_.size() >= sweep_at_) {
    std::erase_if(windows_, [&](const auto& entry) { return now - entry.second.start_ms >= window_ms_; });
    // The next sweep waits until the table has doubled again.
    sweep_at_ = std::max<std::size_t>(1024, windows_.size() * 2);
  }
  auto it = windows_.find(key);
  if (it == windows_.end()) it = windows_.emplace(std::string(key), Window{now, 0}).first;
  Window& w = it->second;
  // Sweeps are rare, so a found window may be over: with 60000, age 59999 still counts, 60000
  // starts afresh.
  if (now - w.start_ms >= window_ms_) w = Window{now, 0};
  if (w.calls >= calls_per_window_) return false;
  ++w.calls;
  return true;
}

}  // namespace tidemarrow::server
