#pragma once
// The error log: `errors.log` beside the database file, one line per entry
// ("2025-01-31 09:05:07 [db] text"), rotated to `errors.old.log` once it has
// grown past 2 MiB. Logging never fails and never interrupts its caller.
//
// Callers decide what to log and must never pass secrets (passwords, tokens,
// argument bodies): the log is plain text on disk.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tidemarrow {

// A file larger than this is rotated before the next entry; one of exactly
// this size still receives it.
inline constexpr std::uint64_t kErrorLogRotateBytes = 2'097'152;
// An entry's text keeps at most this many characters (code points).
inline constexpr std::size_t kErrorLogMaxChars = 8'000;

// Tags of the entries; the crash tag is in crash_handler.hh.
inline constexpr std::string_view kDbTag = "db";
inline constexpr std::string_view kUiTag = "ui";

// The text as it goes into an entry: cut to its first 8,000 code points
// (never inside a UTF-8 sequence), then every CR and every LF replaced by
// " \u23CE " so that an entry never spans lines.
std::string clean_log_text(std::string_view text);

// "%Y-%m-%d %H:%M:%S" of a UTC time in whole seconds since 1970, written to
// exactly 19 characters of `out` (no terminator). Pure integer arithmetic and
// so safe inside a signal handler.
void format_log_time(std::int64_t unix_seconds, char* out) noexcept;
inline constexpr std::size_t kLogTimeLength = 19;

// One whole entry line, line feed included.
std::string format_log_entry(std::chrono::system_clock::time_point at, std::string_view tag,
                             std::string_view text);

// One log file. Each append checks the size, rotates when needed, and writes
// the whole entry with one append-mode write (no lock: entries from two
// threads never interleave inside a line on a local file system).
class ErrorLog {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // `log_path` is the full path of `errors.log`; the rotated file is
  // `errors.old.log` in the same folder.
  explicit ErrorLog(std::filesystem::path log_path, Clock clock = &std::chrono::system_clock::now);

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& old_path() const { return old_path_; }

  void append(std::string_view tag, std::string_view text) const noexcept;

 private:
  std::filesystem::path path_;
  std::filesystem::path old_path_;
  Clock clock_;
};

// The path of `errors.log` for a database file: same folder.
std::filesystem::path error_log_path_for(const std::filesystem::path& database_path);

// The process-wide log. Sets its path from the database file the first time
// (later calls keep the first path), then installs the crash handler. Until
// it has run, log_error writes nothing.
void set_error_log_path(const std::filesystem::path& database_path);
// The process-wide log, or nullptr before set_error_log_path.
const ErrorLog* process_error_log() noexcept;

// Appends one entry to the process-wide log; nothing before its path is set.
void log_error(std::string_view tag, std::string_view text) noexcept;

}  // namespace tidemarrow
