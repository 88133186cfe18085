/*
 * Reads files whole and replaces them whole, reporting failures as errno values. The two replacing
 * functions differ in how they obtain a temporary file; both then pass its descriptor to
 * finish_replacement, which closes it, after filling it through write_all, and renames the file
 * over the target. Until that rename the target is untouched.
 */
#include "base/file_io.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tidemarrow {

int read_whole_file(const std::filesystem::path& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  std::string text;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return error;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Assigned only after a complete read, so a failure leaves `out` as it was.
  out = std::move(text);
  return 0;
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // No progress and no errno: without this exit the loop could spin forever.
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

namespace {

// Writes, syncs and closes `fd`, then renames `temporary` over `path` and
// syncs the folder.
int finish_replacement(int fd, const std::filesystem::path& temporary, const std::filesystem::path& path,
                       std::string_view bytes) {
  // The first error is kept and skips the later steps, except close, which runs regardless so that
  // the descriptor is not leaked.
  int error = write_all(fd, bytes);
  // A leftover temporary file may carry a wider mode from elsewhere.
  if (error == 0 && ::fchmod(fd, 0600) != 0) error = errno;
  // Synced before the rename, or a power cut could leave the new name on incomplete content.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error;
  }
  // The new name survives a power cut only once the folder is synced.
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  // Failures here are ignored because the replacement has already happened.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return 0;
}

}  // namespace

int replace_file_whole(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  // Placed in the target's folder because rename cannot cross file systems; "a.json" gives
  // ".a.json.tmp-XXXXXX", whose X's mkstemp overwrites in the buffer.
  const std::string pattern = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp creates the file 0600 with O_EXCL: no other writer shares it.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return errno;
  return finish_replacement(fd, std::filesystem::path(name.data()), path, bytes);
}

int replace_file_whole_via(const std::filesystem::path& path, const std::filesystem::path& temporary,
                           std::string_view bytes) {
  // O_TRUNC keeps a longer leftover's tail from following the new bytes.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  return finish_replacement(fd, temporary, path, bytes);
}

}  // namespace tidemarrow
