#include "base/private_files.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/uuid.hh"

namespace tidemarrow {

namespace fs = std::filesystem;

std::string os_error_text(int error_number) { return std::generic_category().message(error_number); }

Status create_private_folders(const fs::path& folder) {
  if (folder.empty()) return {};
  // Walk up to the first folder that exists, then create downwards, so
  // that exactly the new folders get the private mode.
  std::vector<fs::path> missing;
  fs::path at = folder;
  while (!at.empty()) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return make_error(os_error_text(ENOTDIR));
      break;
    }
    if (errno != ENOENT) return make_error(os_error_text(errno));
    missing.push_back(at);
    const fs::path parent = at.parent_path();
    if (parent == at) break;
    at = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return make_error(os_error_text(errno));
    // The umask may have taken bits away; it never adds any, but be exact.
    if (::chmod(it->c_str(), 0700) != 0) return make_error(os_error_text(errno));
  }
  return {};
}

Result<bool> create_private_file(const fs::path& path) {
  // O_EXCL tells whether this call made the file, so only a new file's
  // mode is set.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) return false;
  if (fd < 0) return make_error(os_error_text(errno));
  const bool mode_set = ::fchmod(fd, 0600) == 0;
  const int error_number = errno;
  ::close(fd);
  if (!mode_set) return make_error(os_error_text(error_number));
  return true;
}

Status sync_path(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(os_error_text(errno));
  Status status;
  if (::fsync(fd) != 0) status = make_error(os_error_text(errno));
  ::close(fd);
  return status;
}

Status rename_into_place(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return make_error(os_error_text(errno));
  // The file is in place either way; syncing the folder only makes the
  // new name survive a power cut.
  fs::path folder = to.parent_path();
  if (folder.empty()) folder = ".";
  (void)sync_path(folder);
  return {};
}

Result<fs::path> create_temporary_beside(const fs::path& target) {
  fs::path folder = target.parent_path();
  const std::string name = "." + target.filename().string() + ".tmp-";
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path candidate = folder / (name + new_uuid().substr(0, 8));
    TRY_ASSIGN(const bool created, create_private_file(candidate));
    if (created) return candidate;
  }
  return make_error(os_error_text(EEXIST));
}

}  // namespace tidemarrow
