#pragma once
// The hourly backup thread: sleeps an hour, backs the database up under its
// lock keeping the newest 24 copies, and again, for as long as it lives. A
// failed round is logged with the tag "db" and printed, and the loop goes
// on. Destroying the thread stops its timer and waits for it to end, so it
// never outlives the database state it holds.

#include <chrono>
#include <memory>
#include <thread>

#include "app/backup_timer.hh"
#include "readmodel/db_state.hh"

namespace tidemarrow {

class HourlyBackupThread {
 public:
  // Starts the thread; throws std::system_error when it cannot be started.
  // A round each `interval`.
  explicit HourlyBackupThread(std::shared_ptr<db::DbState> state,
                              std::chrono::milliseconds interval = std::chrono::hours(1));
  // A round each time `timer` says one is due.
  HourlyBackupThread(std::shared_ptr<db::DbState> state, std::shared_ptr<BackupTimer> timer);
  ~HourlyBackupThread();
  HourlyBackupThread(const HourlyBackupThread&) = delete;
  HourlyBackupThread& operator=(const HourlyBackupThread&) = delete;

 private:
  void run();

  std::shared_ptr<db::DbState> state_;
  std::shared_ptr<BackupTimer> timer_;
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace tidemarrow
