#pragma once
// The desktop window lives in a program of its own, installed beside
// `tidemarrow`: only it links GTK and WebKitGTK, so the command service and
// `invoke` start without loading either. `tidemarrow` with no mode hands the
// process over to it.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hh"

namespace tidemarrow {

inline constexpr std::string_view kDesktopProgramName = "tidemarrow-desktop";

// The window program beside `program` (the running program's own file,
// never a path from the environment or the arguments).
std::filesystem::path desktop_program_beside(const std::filesystem::path& program);

// The running program's own file, as the system knows it.
Result<std::filesystem::path> running_program();

// Replaces the process with the window program beside the running one,
// passing `argv` on unchanged. Returns only when that failed, with the
// reason, e.g. "the desktop window is not installed: <path>: No such file
// or directory".
Error exec_desktop_program(char** argv);

}  // namespace tidemarrow
