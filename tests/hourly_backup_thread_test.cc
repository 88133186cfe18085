#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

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

TEST(HourlyBackupThreadTest, BacksUpEachIntervalAndStopsWhenDestroyed) {
  testing::TempDir dir;
  auto state = db::DbState::open(dir / "tidemarrow.db");
  ASSERT_TRUE(state.ok()) << state.error_text();
  const fs::path backups = db::backups_folder_for(dir / "tidemarrow.db");
  {
    HourlyBackupThread thread(state.value(), std::chrono::milliseconds(5));
    // Waits for the thread's work, without any claim about how fast it is.
    for (int i = 0; i < 20'000 && backup_count(backups) < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(backup_count(backups), 2u);
  }
  // Once destroyed, the thread is gone: nothing more is written.
  const std::size_t after = backup_count(backups);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(backup_count(backups), after);
  EXPECT_LE(after, db::kBackupKeepCount);
}

TEST(HourlyBackupThreadTest, AFailedRoundDoesNotEndTheLoop) {
  testing::TempDir dir;
  auto state = db::DbState::open(dir / "tidemarrow.db");
  ASSERT_TRUE(state.ok()) << state.error_text();
  const fs::path backups = db::backups_folder_for(dir / "tidemarrow.db");
  testing::write_file(backups, "in the way");
  HourlyBackupThread thread(state.value(), std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  fs::remove(backups);
  for (int i = 0; i < 20'000 && backup_count(backups) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(backup_count(backups), 1u);
}

}  // namespace
}  // namespace tidemarrow
