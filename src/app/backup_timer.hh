#pragma once
// When the hourly backup thread runs its next round. The service waits the
// interval on the steady clock; a test moves its own timer round by round,
// so that it can tell that a stopped thread takes no more rounds without
// waiting to see nothing happen.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tidemarrow {

class BackupTimer {
 public:
  virtual ~BackupTimer() = default;
  // Blocks until the next round is due (true) or the timer is stopped
  // (false, at once and for every later call).
  virtual bool wait_for_round() = 0;
  // Ends the current wait and every later one.
  virtual void stop() = 0;
};

// A round each `interval` after the end of the previous one.
class IntervalTimer final : public BackupTimer {
 public:
  explicit IntervalTimer(std::chrono::milliseconds interval) : interval_(interval) {}
  bool wait_for_round() override;
  void stop() override;

 private:
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

}  // namespace tidemarrow
