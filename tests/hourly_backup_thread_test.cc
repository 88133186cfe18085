#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "app/backup_timer.hh"
#include "app/hourly_backup_thread.hh"
#include "ops/files/backups.hh"
#include "support/temp_dir.hh"

namespace tidemarrow {
namespace {

namespace fs = std::filesystem;

std::size_t backup_count(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return 0;
  std::size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder, ec)) n += db::is_backup_file_name(entry.path()) ? 1 : 0;
  return n;
}

// A timer the test moves by hand: each `allow_round()` lets the thread run
// one round, and the thread's coming back to wait tells that the round is
// over, so no test guesses how long a round takes.
class HandTimer final : public BackupTimer {
 public:
  bool wait_for_round() override {
    std::unique_lock lock(mutex_);
    ++waits_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return stopped_ || allowed_ > taken_; });
    if (stopped_) return false;
    ++taken_;
    return true;
  }
  void stop() override {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

  void allow_round() {
    {
      std::lock_guard lock(mutex_);
      ++allowed_;
    }
    changed_.notify_all();
  }
  // True once the thread waits for its `n`th round: the rounds before it
  // are over. The bound only keeps a broken thread from hanging the test.
  bool waiting_for_round(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return waits_ >= n; });
  }
  int taken() {
    std::lock_guard lock(mutex_);
    return taken_;
  }
  bool stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int allowed_ = 0;
  int taken_ = 0;
  int waits_ = 0;
  bool stopped_ = false;
};

TEST(HourlyBackupThreadTest, BacksUpEachInterval) {
  testing::TempDir dir;
  auto state = db::DbState::open(dir / "tidemarrow.db");
  ASSERT_TRUE(state.ok()) << state.error_text();
  const fs::path backups = db::backups_folder_for(dir / "tidemarrow.db");
  HourlyBackupThread thread(state.value(), std::chrono::milliseconds(5));
  // Waits for the thread's work, without any claim about how fast it is.
  for (int i = 0; i < 20'000 && backup_count(backups) < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(backup_count(backups), 2u);
  EXPECT_LE(backup_count(backups), db::kBackupKeepCount);
}

TEST(HourlyBackupThreadTest, BacksUpEachRoundAndStopsWhenDestroyed) {
  testing::TempDir dir;
  auto state = db::DbState::open(dir / "tidemarrow.db");
  ASSERT_TRUE(state.ok()) << state.error_text();
  const fs::path backups = db::backups_folder_for(dir / "tidemarrow.db");
  auto timer = std::make_shared<HandTimer>();
  {
    HourlyBackupThread thread(state.value(), timer);
    for (int round = 1; round <= 2; ++round) {
      timer->allow_round();
      ASSERT_TRUE(timer->waiting_for_round(round + 1));
      EXPECT_EQ(backup_count(backups), static_cast<std::size_t>(round));
    }
  }
  // Destroying the thread stopped its timer and waited for the thread to
  // end: a round allowed now is never taken, and nothing more is written.
  EXPECT_TRUE(timer->stopped());
  timer->allow_round();
  EXPECT_EQ(timer->taken(), 2);
  EXPECT_EQ(backup_count(backups), 2u);
}

TEST(HourlyBackupThreadTest, AFailedRoundDoesNotEndTheLoop) {
  testing::TempDir dir;
  auto state = db::DbState::open(dir / "tidemarrow.db");
  ASSERT_TRUE(state.ok()) << state.error_text();
  const fs::path backups = db::backups_folder_for(dir / "tidemarrow.db");
  testing::write_file(backups, "in the way");
  auto timer = std::make_shared<HandTimer>();
  HourlyBackupThread thread(state.value(), timer);
  timer->allow_round();
  ASSERT_TRUE(timer->waiting_for_round(2));
  EXPECT_EQ(backup_count(backups), 0u);
  fs::remove(backups);
  timer->allow_round();
  ASSERT_TRUE(timer->waiting_for_round(3));
  EXPECT_EQ(backup_count(backups), 1u);
}

TEST(IntervalTimerTest, IsDueAfterItsIntervalAndNeverOnceStopped) {
  IntervalTimer soon(std::chrono::milliseconds(1));
  EXPECT_TRUE(soon.wait_for_round());
  soon.stop();
  EXPECT_FALSE(soon.wait_for_round());

  // A stop ends a wait of an hour: the thread's owner never waits it out.
  IntervalTimer hourly(std::chrono::hours(1));
  std::thread stopper([&] { hourly.stop(); });
  EXPECT_FALSE(hourly.wait_for_round());
  stopper.join();
}

}  // namespace
}  // namespace tidemarrow
