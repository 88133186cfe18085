#include "ops/files/backups.hh"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <system_error>
#include <thread>
#include <vector>

#include "base/private_files.hh"
#include "ops/files/database_copy.hh"

namespace tidemarrow::db {

namespace fs = std::filesystem;

namespace {

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}


}  // namespace

fs::path backups_folder_for(const fs::path& db_path) { return db_path.parent_path() / kBackupsFolderName; }

bool is_backup_file_name(const fs::path& path) {
  const std::string name = path.filename().string();
  if (!is_valid_utf8(name) || name.size() < 10) return false;
  if (!name.starts_with(kBackupPrefix) && !name.starts_with(kLegacyBackupPrefix)) return false;
  return name.ends_with(".db");
}

std::string backup_stamp(TimePoint at) {
  using namespace std::chrono;
  const std::int64_t ms = duration_cast<milliseconds>(at.time_since_epoch()).count();
  std::int64_t seconds = ms / 1000;
  std::int64_t fraction = ms % 1000;
  if (fraction < 0) {
    fraction += 1000;
    seconds -= 1;
  }
  const std::time_t whole = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&whole, &local);
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d_%H%M%S", &local);
  char millis[8];
  std::snprintf(millis, sizeof millis, "_%03d", static_cast<int>(fraction));
  return std::string(text, n) + millis;
}

Result<fs::path> write_backup(Connection& conn, const fs::path& folder, std::size_t keep, TimePoint now) {
  TRY(create_private_folders(folder));
  const std::string stem = std::string(kBackupPrefix) + backup_stamp(now);
  // Creating the name exclusively reserves it, so two backups in the same
  // millisecond never share one.
  fs::path target;
  for (int n = 0;; ++n) {
    target = folder / (n == 0 ? stem + ".db" : stem + "_" + std::to_string(n) + ".db");
    TRY_ASSIGN(const bool created, create_private_file(target));
    if (created) break;
  }
  Status copied = vacuum_into_place(conn, target);
  if (!copied.ok()) {
    std::error_code ignored;
    fs::remove(target, ignored);
    return std::move(copied).error();
  }
  TRY(prune_backups(folder, keep));
  return target;
}

Result<std::optional<fs::path>> backup_on_open(const fs::path& db_path, std::size_t keep, TimePoint now) {
  std::error_code ec;
  if (!fs::exists(db_path, ec) || ec) return std::optional<fs::path>();
  TRY_ASSIGN(Connection conn, Connection::open(db_path, OpenMode::ReadOnly));
  TRY_ASSIGN(fs::path written, write_backup(conn, backups_folder_for(db_path), keep, now));
  return std::optional<fs::path>(std::move(written));
}

std::unique_ptr<StartupBackup> StartupBackup::begin(const fs::path& db_path, std::size_t keep, TimePoint now) {
  std::unique_ptr<StartupBackup> backup(new StartupBackup());
  std::error_code ec;
  if (!fs::exists(db_path, ec) || ec) {
    backup->outcome_.emplace(std::optional<fs::path>());
    return backup;
  }
  Result<Connection> opened = Connection::open(db_path, OpenMode::ReadOnly);
  if (!opened.ok()) {
    backup->outcome_.emplace(std::move(opened).error());
    return backup;
  }
  Connection& conn = backup->conn_.emplace(std::move(opened).value());
  const fs::path folder = backups_folder_for(db_path);
  auto mode = conn.query_one("PRAGMA journal_mode", [](const Statement& row) { return row.text(0); });
  const bool beside_writer = mode.ok() && *mode == "wal";
  if (beside_writer) {
    // The copy's read transaction opens in its first steps; until then
    // nothing may write.
    sqlite3_progress_handler(conn.handle(), 16, &StartupBackup::note_progress, backup.get());
    StartupBackup* self = backup.get();
    try {
      backup->copier_ = std::thread([self, folder, keep, now] {
        self->settle(write_backup(*self->conn_, folder, keep, now));
      });
      std::unique_lock<std::mutex> held(backup->mutex_);
      backup->reading_.wait(held, [&] { return backup->read_begun_; });
      return backup;
    } catch (const std::system_error&) {
      sqlite3_progress_handler(conn.handle(), 0, nullptr, nullptr);
    }
  }
  // A reader of another journal mode would hold the writer off (and with no
  // thread there is nobody to copy beside it): the copy is made first.
  backup->settle(write_backup(conn, folder, keep, now));
  return backup;
}

int StartupBackup::note_progress(void* self) {
  auto* backup = static_cast<StartupBackup*>(self);
  // Called from the copy's own steps, on its thread.
  if (backup->marked_) return 0;
  if (sqlite3_txn_state(backup->conn_->handle(), "main") < SQLITE_TXN_READ) return 0;
  backup->marked_ = true;
  const std::lock_guard<std::mutex> held(backup->mutex_);
  backup->read_begun_ = true;
  backup->reading_.notify_all();
  return 0;
}

void StartupBackup::settle(Result<fs::path> written) {
  conn_.reset();
  const std::lock_guard<std::mutex> held(mutex_);
  if (written.ok()) {
    outcome_.emplace(std::optional<fs::path>(std::move(written).value()));
  } else {
    outcome_.emplace(std::move(written).error());
  }
  // A copy that ended before its read began (it failed) lets the start go on.
  read_begun_ = true;
  reading_.notify_all();
}

StartupBackup::~StartupBackup() {
  if (copier_.joinable()) copier_.join();
}

Result<std::optional<fs::path>> StartupBackup::finish() {
  if (copier_.joinable()) copier_.join();
  if (!outcome_) return make_error("startup backup did not run");
  return std::move(*outcome_);
}

Status prune_backups(const fs::path& folder, std::size_t keep) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return make_error(ec.message());
  std::vector<fs::path> backups;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // Only a backup this program could have written: a folder or a link
    // that merely bears such a name is someone else's and stays.
    std::error_code unreadable;
    const fs::file_type type = it->symlink_status(unreadable).type();
    if (unreadable || type != fs::file_type::regular) continue;
    if (is_backup_file_name(it->path())) backups.push_back(it->path());
  }
  if (backups.size() <= keep) return {};
  // Plain byte order of the names: oldest first within each prefix, and the
  // legacy "quenvoral_" copies before every current one, so they go first.
  // (Ranking current names first would delete each new backup as soon as it
  // is written once 24 legacy copies exist.)
  std::sort(backups.begin(), backups.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  const std::size_t excess = backups.size() - keep;
  for (std::size_t i = 0; i < excess; ++i) {
    std::error_code ignored;
    fs::remove(backups[i], ignored);
  }
  return {};
}

Result<fs::path> hourly_backup_round(DbState& state, const LogFailure& log_failure) {
  Result<fs::path> outcome = make_error("");
  {
    DbState::Lock held = state.lock();
    outcome = write_backup(held.conn(), backups_folder_for(state.path()), kBackupKeepCount);
    if (!outcome.ok() && log_failure) log_failure(outcome.error_text());
  }
  if (!outcome.ok()) std::cerr << "hourly backup failed: " << outcome.error_text() << '\n';
  return outcome;
}

void hourly_backup_loop(const std::function<DbState*()>& find_state, const LogFailure& log_failure) {
  for (;;) {
    std::this_thread::sleep_for(kHourlyBackupInterval);
    if (DbState* state = find_state ? find_state() : nullptr) (void)hourly_backup_round(*state, log_failure);
  }
}

}  // namespace tidemarrow::db
