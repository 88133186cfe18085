#include "store/database_location.hh"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "base/uuid.hh"

#include "base/private_files.hh"

namespace tidemarrow::db {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCompanionSuffixes[] = {"-wal", "-shm"};

Result<bool> file_exists(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return make_error(ec.message());
  return fs::exists(status);
}

fs::path with_suffix(const fs::path& path, std::string_view suffix) {
  return fs::path(path.string() + std::string(suffix));
}

Status rename_path(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return make_error(os_error_text(errno));
  return {};
}

// The companions go first: should a rename fail half-way, the legacy main
// file is still there and the next start repeats the move, while a current
// main file never opens without the log that holds its latest commits.
Status rename_legacy_files(const fs::path& legacy, const fs::path& current) {
  for (std::string_view suffix : kCompanionSuffixes) {
    const fs::path from = with_suffix(legacy, suffix);
    TRY_ASSIGN(const bool present, file_exists(from));
    if (present) TRY(rename_path(from, with_suffix(current, suffix)));
  }
  return rename_path(legacy, current);
}

Status copy_into_place(const fs::path& source, const fs::path& target) {
  TRY(create_private_folders(target.parent_path()));
  TRY_ASSIGN(const fs::path temporary, create_temporary_beside(target));
  std::error_code ec;
  const auto give_up = [&](std::string text) -> Status {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return make_error(std::move(text));
  };
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
  if (ec) return give_up(ec.message());
  // The copy takes the source's mode; the database stays private.
  fs::permissions(temporary, kPrivateFileMode, fs::perm_options::replace, ec);
  if (ec) return give_up(ec.message());
  if (Status synced = sync_path(temporary); !synced.ok()) return give_up(synced.error_text());
  if (Status placed = rename_into_place(temporary, target); !placed.ok()) return give_up(placed.error_text());
  return {};
}

}  // namespace

std::string read_only_folder_text(const fs::path& data_dir) {
  return "The data folder " + data_dir.string() +
         " is read-only: Tidemarrow keeps its database, accounts and backups there and must be able to write in it";
}

Status require_writable_folder(const fs::path& data_dir) {
  // Only a file actually made shows it: the mode bits do not tell of a
  // read-only mount or an immutable folder, and do not bind the superuser.
  const fs::path probe = data_dir / (".write-check-" + new_uuid());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int error = errno;
    if (error == EROFS || error == EACCES || error == EPERM) return make_error(read_only_folder_text(data_dir));
    return {};
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

Result<fs::path> locate_database_file(const fs::path& data_dir, const std::optional<fs::path>& resource_dir) {
  std::error_code ec;
  if (fs::is_directory(data_dir, ec)) TRY(require_writable_folder(data_dir));
  const fs::path current = data_dir / kDatabaseFileName;
  TRY_ASSIGN(const bool has_current, file_exists(current));
  if (has_current) return current;

  const fs::path legacy = data_dir / kLegacyDatabaseFileName;
  TRY_ASSIGN(const bool has_legacy, file_exists(legacy));
  if (has_legacy) {
    TRY(rename_legacy_files(legacy, current));
    return current;
  }

  if (resource_dir) {
    const fs::path shipped = *resource_dir / kResourceDatabasePath;
    TRY_ASSIGN(const bool has_shipped, file_exists(shipped));
    if (has_shipped) TRY(copy_into_place(shipped, current));
  }
  return current;
}

}  // namespace tidemarrow::db
