#pragma once
// One running copy per user. The session bus normally tells a second launch
// apart (the application's unique name): it hands over to the running copy,
// which brings its window back. Without a session bus a lock on a file in
// the data folder stands in: a second launch that finds it held asks the
// running copy through the socket beside it (instance_socket.hh) and ends;
// it says so only when nobody answers there.

#include <filesystem>
#include <optional>

#include "base/result.hh"

namespace tidemarrow::shell {

inline constexpr const char* kInstanceLockName = "instance.lock";
inline constexpr const char* kAlreadyRunningText = "Tidemarrow is already running";

class InstanceLock {
 public:
  // Takes the lock on `path` (created 0600 when missing, its folder 0700).
  // Nothing when another process holds it; an error when the file cannot be
  // opened or locked at all.
  static Result<std::optional<InstanceLock>> acquire(const std::filesystem::path& path);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace tidemarrow::shell
