/*
 * Runs backup rounds on a thread of its own, which asks a timer before each round whether to go
 * on.
 */
#include "app/hourly_backup_thread.hh"

#include <string_view>

#include "base/error_log.hh"
#include "ops/files/backups.hh"

namespace tidemarrow {

HourlyBackupThread::HourlyBackupThread(std::shared_ptr<db::DbState> state, std::chrono::milliseconds interval)
    : HourlyBackupThread(std::move(state), std::make_shared<IntervalTimer>(interval)) {}

HourlyBackupThread::HourlyBackupThread(std::shared_ptr<db::DbState> state, std::shared_ptr<BackupTimer> timer)
    : state_(std::move(state)), timer_(std::move(timer)), thread_([this] { run(); }) {}

HourlyBackupThread::~HourlyBackupThread() {
  // The stop has to come before the join: run() leaves its loop only when wait_for_round answers
  // false. A round already under way is finished first.
  timer_->stop();
  if (thread_.joinable()) thread_.join();
}

void HourlyBackupThread::run() {
  const db::LogFailure log_failure = [](std::string_view text) { log_error(kDbTag, text); };
  while (timer_->wait_for_round()) {
    // The round prints its own failure; the loop goes on either way.
    (void)db::hourly_backup_round(*state_, log_failure);
  }
}

}  // namespace tidemarrow
