/*
 * Wraps folder creation and whole-file replacement so that operating system failures come back as
 * a Status with the system's message text.
 */
#include "server/private_file.hh"

#include "base/file_io.hh"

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

}  // namespace

Status ensure_private_folder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return {};
  fs::create_directories(folder, ec);
  if (ec) return make_error(ec.message());
  // Folders are created with whatever mode the umask leaves, so the last one is narrowed here;
  // parents created on the way keep theirs.
  if (::chmod(folder.c_str(), 0700) != 0) return os_error(errno);
  return {};
}

Status write_private_file(const fs::path& path, std::string_view content) {
  if (const int error = replace_file_whole(path, content); error != 0) return os_error(error);
  return {};
}

}  // namespace tidemarrow::server
