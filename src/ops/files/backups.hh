#pragma once
// Dated backups of the database file in a "backups" folder beside it: one
// at every start, before the file is opened for work, and one every hour,
// keeping the newest 24. A backup is a complete, compacted copy made by
// "VACUUM INTO", written whole through a temporary file and renamed into
// place, mode 0600.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.hh"
#include "readmodel/db_state.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

inline constexpr std::size_t kBackupKeepCount = 24;
inline constexpr std::string_view kBackupsFolderName = "backups";
inline constexpr std::string_view kBackupPrefix = "tidemarrow_";
inline constexpr std::string_view kLegacyBackupPrefix = "quenvoral_";
inline constexpr std::chrono::seconds kHourlyBackupInterval{3'600};

using TimePoint = std::chrono::system_clock::time_point;

// The database path with its file name replaced by "backups".
std::filesystem::path backups_folder_for(const std::filesystem::path& db_path);

// A backup's name: valid UTF-8, at least 10 bytes, beginning with
// "tidemarrow_" or the legacy "quenvoral_", ending with ".db".
bool is_backup_file_name(const std::filesystem::path& path);

// The machine's local date and time as "%Y-%m-%d_%H%M%S_%3f", e.g.
// "2026-03-05_142501_007".
std::string backup_stamp(TimePoint at);

// Writes a backup of the connection's database into `folder` (created with
// any missing folders above it) as "tidemarrow_" + stamp + ".db", or with
// "_1", "_2", ... before ".db" when that name is taken; then prunes the
// folder to `keep` backups. Returns the new backup's path; the backup stays
// even when the pruning fails. Must not run inside a transaction.
Result<std::filesystem::path> write_backup(Connection& conn, const std::filesystem::path& folder, std::size_t keep,
                                           TimePoint now = std::chrono::system_clock::now());

// The start-up backup, on a separate read-only connection that is closed
// again before this returns. Nothing when there is no file yet.
Result<std::optional<std::filesystem::path>> backup_on_open(const std::filesystem::path& db_path, std::size_t keep,
                                                            TimePoint now = std::chrono::system_clock::now());

// The start-up backup, made beside the start's own work. The copy is a
// read of the file as it stood when the backup began: once `begin` returns,
// the working connection may open and change the file, and the backup still
// holds the file as it was before (the write-ahead log lets the copy read
// its moment while the writer goes on). A file in another journal mode
// cannot be read beside a writer; its backup is made whole before `begin`
// returns. `finish` waits for the backup and gives what backup_on_open
// gives; the destructor waits too.
class StartupBackup {
 public:
  static std::unique_ptr<StartupBackup> begin(const std::filesystem::path& db_path, std::size_t keep,
                                              TimePoint now = std::chrono::system_clock::now());
  StartupBackup(const StartupBackup&) = delete;
  StartupBackup& operator=(const StartupBackup&) = delete;
  ~StartupBackup();

  Result<std::optional<std::filesystem::path>> finish();

 private:
  StartupBackup() = default;
  // Called by the copy's connection as it works: notes when the copy's read
  // of the file has begun.
  static int note_progress(void* self);
  void settle(Result<std::filesystem::path> written);

  // Read and set by the copy's thread alone.
  bool marked_ = false;
  std::mutex mutex_;
  std::condition_variable reading_;
  bool read_begun_ = false;
  std::optional<Connection> conn_;
  std::optional<Result<std::optional<std::filesystem::path>>> outcome_;
  std::thread copier_;
};

// Deletes the oldest backups until `keep` remain, in the bytes' order of
// their names: the legacy "quenvoral_" copies first, then the "tidemarrow_"
// ones by their stamps. Only regular files count and go; other files, and
// folders or links named like a backup, are never touched; a failed delete
// does not stop the others.
Status prune_backups(const std::filesystem::path& folder, std::size_t keep);

// One round of the hourly backup: holds the lock for the whole backup and
// pruning; a failure goes to `log_failure` while the lock is still held and
// is printed as "hourly backup failed: " + text after it is released.
using LogFailure = std::function<void(std::string_view text)>;
Result<std::filesystem::path> hourly_backup_round(DbState& state, const LogFailure& log_failure);

// The body of the hourly backup thread; never returns. Each hour it asks
// `find_state` for the registered database state (a round is skipped while
// there is none) and runs one round.
[[noreturn]] void hourly_backup_loop(const std::function<DbState*()>& find_state, const LogFailure& log_failure);

}  // namespace tidemarrow::db
