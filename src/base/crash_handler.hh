#pragma once
// Crash reports in the error log. A crash is an uncaught exception (through
// std::terminate) or a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT); each is logged once with the crash tag, then the handler that
// was installed before runs, so its own report and the process's end still
// happen as they would have.

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace tidemarrow {

// Ten characters, distinct from "db" and "ui".
inline constexpr std::string_view kCrashTag = "crash_hook";
// The location given when a crash carries none (signals, uncaught exceptions).
inline constexpr std::string_view kUnknownCrashFile = "<unknown>";

// The crash entry's text: the message, " at ", file, ":", line.
std::string crash_text(std::string_view message, std::string_view file, std::uint32_t line);

// Logs one crash entry (no chaining): the message (empty when the crash
// carries no text) at the source location.
void log_panic(std::string_view message, std::string_view file, std::uint32_t line) noexcept;
inline void log_panic(std::string_view message,
                      std::source_location where = std::source_location::current()) noexcept {
  log_panic(message, where.file_name(), where.line());
}

// Installs the terminate handler and the fatal-signal handlers, keeping the
// previous ones to run afterwards. Takes the log paths from the process-wide
// error log (set_error_log_path calls this); the first call installs, later
// calls do nothing.
void install_crash_handler();

}  // namespace tidemarrow
