#include "shell/instance_socket.hh"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/private_files.hh"

namespace tidemarrow::shell {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kShownAnswer = "shown\n";
constexpr int kBacklog = 8;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

Error system_error(const fs::path& path, int error) { return make_error(path.string() + ": " + std::strerror(error)); }

// A socket address for `path`. One too long for the address is reached
// through a descriptor of its folder, which the address then names.
struct SocketAddress {
  sockaddr_un addr{};
  socklen_t length = 0;
  Fd folder;
};

Result<SocketAddress> address_of(const fs::path& path) {
  SocketAddress out;
  out.addr.sun_family = AF_UNIX;
  std::string name = path.string();
  if (name.size() >= sizeof out.addr.sun_path) {
    out.folder = Fd(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (out.folder.get() < 0) return system_error(path.parent_path(), errno);
    name = "/proc/self/fd/" + std::to_string(out.folder.get()) + "/" + path.filename().string();
    if (name.size() >= sizeof out.addr.sun_path) return system_error(path, ENAMETOOLONG);
  }
  std::memcpy(out.addr.sun_path, name.c_str(), name.size() + 1);
  out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
  return out;
}

// Whether the process at the other end of a connected socket runs as this
// program's user.
bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
  return peer.uid == ::geteuid();
}

}  // namespace

Result<InstanceListener> InstanceListener::listen(const fs::path& path) {
  TRY(create_private_folders(path.parent_path()));
  struct stat found {};
  if (::lstat(path.c_str(), &found) == 0) {
    if (!S_ISSOCK(found.st_mode)) return make_error(path.string() + ": not a socket; left as it is");
    // Holding the lock, a socket there was left by a copy that has ended.
    if (::unlink(path.c_str()) != 0) return system_error(path, errno);
  } else if (errno != ENOENT) {
    return system_error(path, errno);
  }

  TRY_ASSIGN(const SocketAddress address, address_of(path));
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return system_error(path, errno);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address.addr), address.length) != 0) {
    return system_error(path, errno);
  }
  // The folder is the user's alone, so nobody reaches the socket before its
  // own mode is set too.
  if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &found) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    return system_error(path, error);
  }
  if (::listen(fd.get(), kBacklog) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    return system_error(path, error);
  }
  return InstanceListener(fd.release(), path, found.st_dev, found.st_ino);
}

InstanceListener::InstanceListener(InstanceListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      device_(other.device_),
      inode_(other.inode_) {}

InstanceListener& InstanceListener::operator=(InstanceListener&& other) noexcept {
  if (this != &other) {
    close_and_remove();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

InstanceListener::~InstanceListener() { close_and_remove(); }

void InstanceListener::close_and_remove() noexcept {
  if (fd_ < 0) return;
  ::close(std::exchange(fd_, -1));
  // A later copy may already listen at the same path: only our own file goes.
  struct stat found {};
  if (::lstat(path_.c_str(), &found) == 0 && found.st_dev == device_ && found.st_ino == inode_) {
    ::unlink(path_.c_str());
  }
}

bool InstanceListener::answer_request() {
  Fd conn(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (conn.get() < 0 || !peer_is_this_user(conn.get())) return false;
  // The asker may have given up waiting; its request still counts.
  (void)::send(conn.get(), kShownAnswer.data(), kShownAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return true;
}

HandOver ask_running_copy_to_show(const fs::path& path, std::chrono::milliseconds wait) {
  Result<SocketAddress> address = address_of(path);
  if (!address.ok()) return HandOver::NotReached;
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return HandOver::NotReached;
  // A full backlog answers at once (EAGAIN) rather than blocking.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address->addr), address->length) != 0) {
    return HandOver::NotReached;
  }
  if (!peer_is_this_user(fd.get())) return HandOver::NotReached;

  std::string answer;
  const auto until = std::chrono::steady_clock::now() + wait;
  while (answer.size() < kShownAnswer.size()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return HandOver::Asked;
    pollfd ready{fd.get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return HandOver::Asked;
    char buffer[16];
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return HandOver::Asked;  // closed before answering: the request was taken
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  return answer.starts_with(kShownAnswer) ? HandOver::Shown : HandOver::Asked;
}

}  // namespace tidemarrow::shell
