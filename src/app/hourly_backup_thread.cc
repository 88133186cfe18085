#include "app/hourly_backup_thread.hh"

#include <string_view>

#include "base/error_log.hh"
#include "ops/files/backups.hh"

namespace tidemarrow {

HourlyBackupThread::HourlyBackupThread(std::shared_ptr<db::DbState> state, std::chrono::milliseconds interval)
    : state_(std::move(state)), interval_(interval), thread_([this] { run(); }) {}

HourlyBackupThread::~HourlyBackupThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void HourlyBackupThread::run() {
  const db::LogFailure log_failure = [](std::string_view text) { log_error(kDbTag, text); };
  std::unique_lock lock(mutex_);
  for (;;) {
    if (wake_.wait_for(lock, interval_, [this] { return stopping_; })) return;
    lock.unlock();
    // The round prints its own failure; the loop goes on either way.
    (void)db::hourly_backup_round(*state_, log_failure);
    lock.lock();
  }
}

}  // namespace tidemarrow
