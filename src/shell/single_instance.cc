/*
 * Holds a non-blocking exclusive `flock` on a file for as long as the object lives. The descriptor
 * is the whole state: moving hands it on and leaves -1 behind, so it is closed once.
 */
#include "shell/single_instance.hh"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base/private_files.hh"

namespace tidemarrow::shell {

Result<std::optional<InstanceLock>> InstanceLock::acquire(const std::filesystem::path& path) {
  TRY(create_private_folders(path.parent_path()));
  // O_NOFOLLOW makes the open fail if the path itself is a symbolic link.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return make_error(path.string() + ": " + std::strerror(errno));
  // The lock belongs to this open file: it goes with the process, however
  // the process ends.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because `close` may change errno.
    const int error = errno;
    close(fd);
    // Held elsewhere is a normal result, not an error.
    if (error == EWOULDBLOCK) return std::optional<InstanceLock>{};
    return make_error(path.string() + ": " + std::strerror(error));
  }
  return std::optional<InstanceLock>(InstanceLock(fd));
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace tidemarrow::shell
