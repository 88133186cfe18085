/*
 * Turns a tag and a text into one timestamped line and appends it to a log file, moving an
 * oversized file aside first. An entry goes from log_error through the process-wide pointer to
 * ErrorLog::append, which has format_log_entry build the line before the file is opened.
 * set_error_log_path sets that pointer once, and entries logged earlier are dropped.
 * format_log_time does not allocate, because the crash handler's signal path calls it too.
 */
#include "base/error_log.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "base/crash_handler.hh"

namespace tidemarrow {
namespace {

constexpr std::string_view kLineBreakMark = " \xE2\x8F\x8E ";  // blank, U+23CE, blank

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte length of the first `max_chars` code points. Continuation bytes
// count with the character they follow, so a cut never splits a sequence.
std::size_t prefix_bytes(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation_byte(text[i])) continue;
    // Tested before counting, so the cut falls where the first surplus character starts: "aéb"
    // with a limit of 2 gives 3, just after both bytes of é.
    if (chars == max_chars) return i;
    ++chars;
  }
  return text.size();
}

// Fills from the right, so 7 in width 2 becomes "07". Higher digits that do not fit are lost and a
// negative value would not yield digits, hence the clamped year below.
void put_digits(char* out, std::int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

std::atomic<const ErrorLog*> g_process_log{nullptr};

}  // namespace

std::string clean_log_text(std::string_view text) {
  text = text.substr(0, prefix_bytes(text, kErrorLogMaxChars));
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      out += kLineBreakMark;
    } else {
      out += c;
    }
  }
  return out;
}

void format_log_time(std::int64_t unix_seconds, char* out) noexcept {
  // Days to a civil date (proleptic Gregorian), by eras of 400 years.
  std::int64_t days = unix_seconds / 86'400;
  std::int64_t secs = unix_seconds % 86'400;
  // Division truncates towards zero, so times before 1970 need a borrow: -1 becomes day -1, second
  // 86,399, which is 1969-12-31 23:59:59.
  if (secs < 0) {
    secs += 86'400;
    days -= 1;
  }
  // Counts from 0000-03-01 instead. With years starting in March, the leap day comes last and does
  // not shift the other months. Day 0 gives era 4, doe 135,080, yoe 369, doy 306, mp 10, and so
  // 1970-01-01.
  const std::int64_t z = days + 719'468;
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const std::int64_t doe = z - era * 146'097;
  const std::int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  if (year < 0) year = 0;  // the format has four digits and no sign
  if (year > 9999) year = 9999;

  put_digits(out, year, 4);
  out[4] = '-';
  put_digits(out + 5, month, 2);
  out[7] = '-';
  put_digits(out + 8, day, 2);
  out[10] = ' ';
  put_digits(out + 11, secs / 3'600, 2);
  out[13] = ':';
  put_digits(out + 14, secs / 60 % 60, 2);
  out[16] = ':';
  put_digits(out + 17, secs % 60, 2);
}

std::string format_log_entry(std::chrono::system_clock::time_point at, std::string_view tag,
                             std::string_view text) {
  // Rounds down, not towards zero, so half a second before 1970 still falls in 1969.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(at).time_since_epoch().count();
  char stamp[kLogTimeLength];
  format_log_time(static_cast<std::int64_t>(seconds), stamp);
  std::string line(stamp, kLogTimeLength);
  line += " [";
  line += tag;
  line += "] ";
  line += clean_log_text(text);
  line += '\n';
  return line;
}

ErrorLog::ErrorLog(std::filesystem::path log_path, Clock clock)
    : path_(std::move(log_path)), clock_(std::move(clock)) {
  old_path_ = path_;
  old_path_.replace_filename("errors.old.log");
}

void ErrorLog::append(std::string_view tag, std::string_view text) const noexcept {
  try {
    struct stat st {};
    // A missing file fails stat and skips rotation; the open below creates it. The rename replaces
    // an earlier rotated file, so one old generation is kept.
    if (::stat(path_.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kErrorLogRotateBytes) {
      // A failed rename leaves the large file in place; the entry goes there.
      (void)std::rename(path_.c_str(), old_path_.c_str());
    }
    const std::string line = format_log_entry(clock_(), tag, text);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::size_t done = 0;
    // Usually one pass; a short write continues with the rest, and an error other than an
    // interruption drops the remainder.
    while (done < line.size()) {
      const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  } catch (...) {
    // Out of memory while composing the entry: the log writes what it can.
  }
}

std::filesystem::path error_log_path_for(const std::filesystem::path& database_path) {
  std::filesystem::path p = database_path;
  p.replace_filename("errors.log");
  return p;
}

void set_error_log_path(const std::filesystem::path& database_path) {
  if (g_process_log.load(std::memory_order_acquire) == nullptr) {
    // Never freed: detached threads and crash paths may log until the very end.
    auto* fresh = new ErrorLog(error_log_path_for(database_path));
    const ErrorLog* expected = nullptr;
    // If two threads get here together, one pointer wins and the other thread frees its own unused
    // log.
    if (!g_process_log.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) delete fresh;
  }
  // Must follow the publication above: the first install copies the log paths from the
  // process-wide log.
  install_crash_handler();
}

const ErrorLog* process_error_log() noexcept { return g_process_log.load(std::memory_order_acquire); }

void log_error(std::string_view tag, std::string_view text) noexcept {
  if (const ErrorLog* log = process_error_log()) log->append(tag, text);
}

}  // namespace tidemarrow
