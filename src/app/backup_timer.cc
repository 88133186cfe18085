/*
 * Waits out the interval on a condition variable whose predicate, the stop flag, also catches an
 * earlier stop.
 */
#include "app/backup_timer.hh"

namespace tidemarrow {

bool IntervalTimer::wait_for_round() {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, interval_, [this] { return stopping_; });
}

void IntervalTimer::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

}  // namespace tidemarrow
