#pragma once
// The hourly backup thread: sleeps an hour, backs the database up under its
// lock keeping the newest 24 copies, and again, for as long as it lives. A
// failed round is logged with the tag "db" and printed, and the loop goes
// on. Destroying the thread wakes it and waits for it to end, so it never
// outlives the database state it holds.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "readmodel/db_state.hh"

namespace tidemarrow {

class HourlyBackupThread {
 public:
  // Starts the thread; throws std::system_error when it cannot be started.
  explicit HourlyBackupThread(std::shared_ptr<db::DbState> state,
                              std::chrono::milliseconds interval = std::chrono::hours(1));
  ~HourlyBackupThread();
  HourlyBackupThread(const HourlyBackupThread&) = delete;
  HourlyBackupThread& operator=(const HourlyBackupThread&) = delete;

 private:
  void run();

  std::shared_ptr<db::DbState> state_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace tidemarrow
