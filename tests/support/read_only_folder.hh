#pragma once
// Makes a folder refuse new files for as long as the helper lives: by its
// mode for an ordinary user, and by the immutable flag for the superuser,
// whom modes do not bind (as a read-only mount would not either). made()
// is false where neither can be done; the test then has nothing to show.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

namespace tidemarrow::testing {

class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    if (::geteuid() != 0) {
      made_ = ::chmod(folder_.c_str(), 0500) == 0;
      by_mode_ = made_;
      return;
    }
    made_ = set_immutable(true);
  }
  ~ReadOnlyFolder() {
    if (!made_) return;
    if (by_mode_) {
      ::chmod(folder_.c_str(), 0700);
    } else {
      set_immutable(false);
    }
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  bool made() const { return made_; }

 private:
  bool set_immutable(bool on) const {
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  std::filesystem::path folder_;
  bool made_ = false;
  bool by_mode_ = false;
};

}  // namespace tidemarrow::testing
