#pragma once
// How a second launch reaches the running copy when there is no session bus
// to hand over through: a Unix socket beside the instance lock, in the data
// folder (0700), the socket itself 0600. The copy that holds the lock
// listens; a second launch connects, and the connection itself is the
// request to bring the window back. Either side talks only to a peer of the
// same user, as the kernel tells it (SO_PEERCRED), whatever the file modes.
//
// No display is needed here: the window's side only watches the listener's
// descriptor and presents the window for each request it answers.

#include <sys/types.h>

#include <chrono>
#include <filesystem>

#include "base/result.hh"

namespace tidemarrow::shell {

inline constexpr const char* kInstanceSocketName = "instance.sock";
// How long a second launch waits for the running copy's answer.
inline constexpr std::chrono::milliseconds kInstanceAnswerWait{3'000};

class InstanceListener {
 public:
  // Listens on `path`, whose folder is created 0700 when missing. Call it
  // only while holding the instance lock: a socket left at `path` by a copy
  // that has ended is then nobody's and is replaced. Anything else at
  // `path` (a file, a folder) is never removed: an error.
  static Result<InstanceListener> listen(const std::filesystem::path& path);

  InstanceListener(InstanceListener&& other) noexcept;
  InstanceListener& operator=(InstanceListener&& other) noexcept;
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;
  // Closes the socket and removes its file, if the file is still this one.
  ~InstanceListener();

  // The descriptor to watch for readable: a request is waiting.
  int fd() const { return fd_; }

  // Takes one waiting request without blocking. True when it came from this
  // user, who is then answered; false when none was waiting or it came from
  // anyone else (then closed unanswered).
  bool answer_request();

 private:
  InstanceListener(int fd, std::filesystem::path path, dev_t device, ino_t inode)
      : fd_(fd), path_(std::move(path)), device_(device), inode_(inode) {}
  void close_and_remove() noexcept;

  int fd_ = -1;
  std::filesystem::path path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

enum class HandOver {
  Shown,       // the running copy answered: its window is back
  Asked,       // it took the request but has not answered yet (still starting)
  NotReached,  // nobody of this user listens there
};

// The second launch's side: asks the copy listening on `path` to bring its
// window back, waiting up to `wait` for its answer.
HandOver ask_running_copy_to_show(const std::filesystem::path& path,
                                  std::chrono::milliseconds wait = kInstanceAnswerWait);

}  // namespace tidemarrow::shell
