// The socket through which a second launch asks the running copy for its
// window when there is no session bus, without a display: both ends in one
// process, as two launches of one user would use them.

#include "shell/instance_socket.hh"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <string>

#include "support/temp_dir.hh"

namespace tidemarrow::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The running copy's side of one request: waits until one arrives, then
// answers it.
bool wait_and_answer(InstanceListener& listener) {
  pollfd ready{listener.fd(), POLLIN, 0};
  if (::poll(&ready, 1, -1) != 1) return false;
  return listener.answer_request();
}

HandOver ask_while_answered(InstanceListener& listener, const fs::path& path) {
  std::future<HandOver> asked = std::async(std::launch::async, [&] { return ask_running_copy_to_show(path, 60s); });
  EXPECT_TRUE(wait_and_answer(listener));
  return asked.get();
}

// A socket bound at `path` and closed again, as a copy that ended without
// removing it leaves it.
void leave_dead_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
  ::close(fd);
}

TEST(InstanceSocket, ASecondLaunchIsAnsweredThroughAPrivateSocketBesideTheLock) {
  testing::TempDir dir;
  const fs::path path = dir / "data" / kInstanceSocketName;
  Result<InstanceListener> listener = InstanceListener::listen(path);
  ASSERT_TRUE(listener.ok()) << listener.error_text();
  EXPECT_EQ(testing::file_mode(path.parent_path()), 0700);
  EXPECT_EQ(testing::file_mode(path), 0600);

  EXPECT_FALSE(listener->answer_request());  // nothing waiting: no block, no window
  EXPECT_EQ(ask_while_answered(*listener, path), HandOver::Shown);
  EXPECT_EQ(ask_while_answered(*listener, path), HandOver::Shown);  // and again, for every launch
}

TEST(InstanceSocket, ARequestTheCopyHasNotTakenYetIsAskedAndStillAnsweredLater) {
  testing::TempDir dir;
  const fs::path path = dir / kInstanceSocketName;
  Result<InstanceListener> listener = InstanceListener::listen(path);
  ASSERT_TRUE(listener.ok()) << listener.error_text();
  // The running copy is busy starting: the second launch stops waiting.
  EXPECT_EQ(ask_running_copy_to_show(path, 1ms), HandOver::Asked);
  // Once free, the copy still takes the request and brings its window back.
  EXPECT_TRUE(listener->answer_request());
}

TEST(InstanceSocket, NobodyListeningIsNotReached) {
  testing::TempDir dir;
  EXPECT_EQ(ask_running_copy_to_show(dir / kInstanceSocketName, 1s), HandOver::NotReached);
  testing::write_file(dir / "plain", "x");
  EXPECT_EQ(ask_running_copy_to_show(dir / "plain", 1s), HandOver::NotReached);
  leave_dead_socket(dir / "dead.sock");
  EXPECT_EQ(ask_running_copy_to_show(dir / "dead.sock", 1s), HandOver::NotReached);
}

TEST(InstanceSocket, ASocketLeftByAnEndedCopyIsReplacedAndNothingElseIs) {
  testing::TempDir dir;
  const fs::path path = dir / kInstanceSocketName;
  leave_dead_socket(path);
  Result<InstanceListener> listener = InstanceListener::listen(path);
  ASSERT_TRUE(listener.ok()) << listener.error_text();
  EXPECT_EQ(ask_while_answered(*listener, path), HandOver::Shown);

  for (const bool folder : {false, true}) {
    const fs::path other = dir / (folder ? "a-folder" : "a-file");
    if (folder) {
      fs::create_directory(other);
    } else {
      testing::write_file(other, "keep");
    }
    EXPECT_FALSE(InstanceListener::listen(other).ok()) << other;
    EXPECT_TRUE(folder ? fs::is_directory(other) : fs::file_size(other) == 4) << other;
  }
}

TEST(InstanceSocket, AnEndingListenerRemovesItsOwnFileOnly) {
  testing::TempDir dir;
  const fs::path path = dir / kInstanceSocketName;
  {
    Result<InstanceListener> first = InstanceListener::listen(path);
    ASSERT_TRUE(first.ok());
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));

  std::optional<InstanceListener> older(*InstanceListener::listen(path));
  Result<InstanceListener> newer = InstanceListener::listen(path);  // after a restart
  ASSERT_TRUE(newer.ok()) << newer.error_text();
  older.reset();
  ASSERT_TRUE(fs::exists(fs::symlink_status(path)));
  EXPECT_EQ(ask_while_answered(*newer, path), HandOver::Shown);
}

TEST(InstanceSocket, AFolderPathLongerThanASocketAddressStillWorks) {
  testing::TempDir dir;
  fs::path deep = dir.path();
  while (deep.string().size() < 150) deep /= "a-rather-long-folder-name";
  const fs::path path = deep / kInstanceSocketName;
  Result<InstanceListener> listener = InstanceListener::listen(path);
  ASSERT_TRUE(listener.ok()) << listener.error_text();
  EXPECT_TRUE(fs::is_socket(path));
  EXPECT_EQ(testing::file_mode(path), 0600);
  EXPECT_EQ(ask_while_answered(*listener, path), HandOver::Shown);
}

}  // namespace
}  // namespace tidemarrow::shell
