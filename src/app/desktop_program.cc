/*
 * Finds the file of the running program, takes the window program from the same directory and
 * replaces the process with it.
 */
#include "app/desktop_program.hh"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tidemarrow {

namespace fs = std::filesystem;

fs::path desktop_program_beside(const fs::path& program) {
  return program.parent_path() / std::string(kDesktopProgramName);
}

Result<fs::path> running_program() {
  std::error_code ec;
  // Linux keeps this link to the executable itself, so neither argv[0] nor PATH affects the
  // result.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return make_error("cannot find the running program: " + ec.message());
  return self;
}

Error exec_desktop_program(char** argv) {
  Result<fs::path> self = running_program();
  if (!self.ok()) return std::move(self).error();
  const fs::path window = desktop_program_beside(*self);
  ::execv(window.c_str(), argv);
  // execv returns only on failure; errno is saved at once because building the message may
  // overwrite it.
  const int failure = errno;
  if (failure == ENOENT) {
    return make_error("the desktop window is not installed: " + window.string() + ": " + std::strerror(failure));
  }
  return make_error("cannot start the desktop window " + window.string() + ": " + std::strerror(failure));
}

}  // namespace tidemarrow
