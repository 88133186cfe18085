#include "server/private_file.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace tidemarrow::server {
namespace {

namespace fs = std::filesystem;

Error os_error(int error_number) { return make_error(std::generic_category().message(error_number)); }

Status write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error(errno);
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Status ensure_private_folder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return {};
  fs::create_directories(folder, ec);
  if (ec) return make_error(ec.message());
  if (::chmod(folder.c_str(), 0700) != 0) return os_error(errno);
  return {};
}

Status write_private_file(const fs::path& path, std::string_view content) {
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::string name = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  std::vector<char> writable(name.begin(), name.end());
  writable.push_back('\0');
  // mkstemp creates the file 0600 with O_EXCL: no other writer shares it.
  const int fd = ::mkstemp(writable.data());
  if (fd < 0) return os_error(errno);
  const fs::path temporary(writable.data());

  Status status = write_all(fd, content);
  if (status.ok() && ::fchmod(fd, 0600) != 0) status = os_error(errno);
  if (status.ok() && ::fsync(fd) != 0) status = os_error(errno);
  if (::close(fd) != 0 && status.ok()) status = os_error(errno);
  if (status.ok() && ::rename(temporary.c_str(), path.c_str()) != 0) status = os_error(errno);
  if (!status.ok()) {
    ::unlink(temporary.c_str());
    return status;
  }
  // The new name survives a power cut only once the folder is synced.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace tidemarrow::server
