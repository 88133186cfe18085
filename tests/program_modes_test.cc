// The built programs as a user starts them: `tidemarrow` links no window
// library and its service and `invoke` modes run with nothing beside it,
// while the desktop mode hands the process over to `tidemarrow-desktop`
// found beside the running program, never elsewhere.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_dir.hh"

extern char** environ;

namespace tidemarrow {
namespace {

namespace fs = std::filesystem;

const fs::path kBuildDir = TIDEMARROW_BUILD_DIR;
const std::vector<std::string> kWindowLibraries = {"libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk"};

// The environment of this test with `changes` applied (an empty value
// removes the variable).
std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (!changes.contains(name)) env.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (!value.empty()) env.push_back(name + "=" + value);
  }
  return env;
}

// A started program whose standard output and error are read through pipes.
class Child {
 public:
  Child(const fs::path& program, std::vector<std::string> args, const std::map<std::string, std::string>& env) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    args.insert(args.begin(), program.string());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = environment_with(env);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // One line of standard output; nothing once it has closed.
  std::optional<std::string> read_line() {
    std::string line;
    char c = 0;
    while (::read(out_, &c, 1) == 1) {
      if (c == '\n') return line;
      line += c;
    }
    return std::nullopt;
  }

  struct Ended {
    int status = -1;  // the exit status; -1 for a program ended by a signal
    std::string out;
    std::string err;
  };
  // Reads both streams to their end, then waits for the exit.
  Ended wait() {
    Ended ended;
    ended.out = drain(out_);
    ended.err = drain(err_);
    int raw = 0;
    if (pid_ > 0 && ::waitpid(pid_, &raw, 0) == pid_ && WIFEXITED(raw)) ended.status = WEXITSTATUS(raw);
    pid_ = -1;
    return ended;
  }

 private:
  static std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

Child::Ended run(const fs::path& program, std::vector<std::string> args,
                 const std::map<std::string, std::string>& env = {}) {
  Child child(program, std::move(args), env);
  return child.wait();
}

// The libraries the loader would map for `program`, as it lists them.
std::string loaded_libraries(const fs::path& program) {
  return run(program, {}, {{"LD_TRACE_LOADED_OBJECTS", "1"}}).out;
}

// `tidemarrow` alone in a folder of its own: no window program beside it.
fs::path lone_copy(const testing::TempDir& dir) {
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  // A second name for the same file where the folders share a file system
  // (the program finds itself by the name it was started with).
  std::error_code linked;
  fs::create_hard_link(kBuildDir / "tidemarrow", bin / "tidemarrow", linked);
  if (linked) fs::copy_file(kBuildDir / "tidemarrow", bin / "tidemarrow");
  return bin / "tidemarrow";
}

TEST(ProgramModes, OnlyTheWindowProgramLinksTheWindowLibraries) {
  const std::string service = loaded_libraries(kBuildDir / "tidemarrow");
  const std::string window = loaded_libraries(kBuildDir / "tidemarrow-desktop");
  ASSERT_NE(service.find("libsqlite3"), std::string::npos) << service;
  for (const std::string& library : kWindowLibraries) {
    EXPECT_EQ(service.find(library), std::string::npos) << library << " in\n" << service;
    EXPECT_NE(window.find(library), std::string::npos) << library << " missing from\n" << window;
  }
}

TEST(ProgramModes, InvokeAndServeRunWithoutTheWindowProgram) {
  testing::TempDir dir;
  const fs::path program = lone_copy(dir);
  const std::map<std::string, std::string> env = {{"TIDEMARROW_DATA_DIR", (dir / "data").string()},
                                                  {"TIDEMARROW_INITIAL_PASSWORD", "modes-pass"}};

  const Child::Ended invoked = run(program, {"invoke", "auth_session"}, env);
  EXPECT_EQ(invoked.status, 0) << invoked.err;
  EXPECT_EQ(invoked.out, "null\n");

  Child service(program, {"serve", "--port", "0", "--data-dir", (dir / "data").string()}, env);
  ASSERT_GT(service.pid(), 0);
  const std::optional<std::string> line = service.read_line();
  ASSERT_TRUE(line && line->starts_with("Serving on http://127.0.0.1:")) << line.value_or("(no output)");
  // What the running service really mapped, libraries it opened late included.
  std::ifstream maps_file("/proc/" + std::to_string(service.pid()) + "/maps");
  const std::string maps((std::istreambuf_iterator<char>(maps_file)), std::istreambuf_iterator<char>());
  ASSERT_NE(maps.find("libsqlite3"), std::string::npos);
  for (const std::string& library : kWindowLibraries) EXPECT_EQ(maps.find(library), std::string::npos) << library;
  ::kill(service.pid(), SIGTERM);
  EXPECT_EQ(service.wait().status, 0);
}

TEST(ProgramModes, TheDesktopModeStartsTheWindowProgramBesideTheRunningOne) {
  struct Case {
    const char* name;
    bool window_beside;
    bool window_on_path;
    int status;
    std::string out;
    std::string err_part;
  };
  const std::vector<Case> cases = {
      {"beside", true, false, 0, "window " + std::string("{bin}/tidemarrow-desktop") + " 0\n", ""},
      {"missing", false, false, 1, "", "the desktop window is not installed: {bin}/tidemarrow-desktop"},
      // A program of the same name elsewhere is never the one started.
      {"only on the search path", false, true, 1, "", "the desktop window is not installed: {bin}/tidemarrow-desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path program = lone_copy(dir);
    const fs::path bin = program.parent_path();
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    const std::string script = "#!/bin/sh\necho \"window $0 $#\"\n";
    if (c.window_beside) testing::write_file(bin / "tidemarrow-desktop", script);
    if (c.window_on_path) testing::write_file(elsewhere / "tidemarrow-desktop", script);
    for (const fs::path& p : {bin / "tidemarrow-desktop", elsewhere / "tidemarrow-desktop"}) {
      if (fs::exists(p)) fs::permissions(p, fs::perms::owner_all);
    }
    const auto with_bin = [&](std::string text) {
      if (const auto at = text.find("{bin}"); at != std::string::npos) text.replace(at, 5, bin.string());
      return text;
    };

    const Child::Ended ended =
        run(program, {}, {{"DISPLAY", ":99"}, {"PATH", elsewhere.string() + ":/usr/bin:/bin"}});
    EXPECT_EQ(ended.status, c.status) << ended.err;
    EXPECT_EQ(ended.out, with_bin(c.out));
    if (!c.err_part.empty()) {
      EXPECT_NE(ended.err.find(with_bin(c.err_part)), std::string::npos) << ended.err;
    }
  }
}

}  // namespace
}  // namespace tidemarrow
