#include "base/crash_handler.hh"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

#include "base/error_log.hh"

namespace tidemarrow {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// A crash is logged once: an uncaught exception ends in abort(), whose
// SIGABRT must not add a second entry.
std::atomic<bool> g_crash_logged{false};

std::terminate_handler g_previous_terminate = nullptr;
struct sigaction g_previous_actions[NSIG];

// Pre-formatted at install time: the signal path may not allocate.
char g_log_path[PATH_MAX];
char g_old_log_path[PATH_MAX];
bool g_have_log_paths = false;

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Appends `s` to the buffer without passing its end.
void put(char* buf, std::size_t cap, std::size_t& len, const char* s) {
  while (*s != '\0' && len < cap) buf[len++] = *s++;
}

// The signal-path twin of ErrorLog::append: only async-signal-safe calls.
void write_signal_entry(int sig) noexcept {
  if (!g_have_log_paths) return;
  struct stat st {};
  if (::stat(g_log_path, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kErrorLogRotateBytes) {
    (void)::rename(g_log_path, g_old_log_path);
  }
  char line[256];
  std::size_t len = 0;
  format_log_time(static_cast<std::int64_t>(::time(nullptr)), line);
  len = kLogTimeLength;
  put(line, sizeof line, len, " [");
  for (char c : kCrashTag) line[len++] = c;
  put(line, sizeof line, len, "] fatal signal ");
  put(line, sizeof line, len, signal_name(sig));
  put(line, sizeof line, len, " at ");
  for (char c : kUnknownCrashFile) line[len++] = c;
  put(line, sizeof line, len, ":0\n");
  const int fd = ::open(g_log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < len) {
    const ssize_t n = ::write(fd, line + done, len - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

extern "C" void on_fatal_signal(int sig, siginfo_t* info, void* context) {
  if (!g_crash_logged.exchange(true)) write_signal_entry(sig);
  const struct sigaction& previous = g_previous_actions[sig];
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(sig, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr) {
    previous.sa_handler(sig);
    return;
  }
  // The default action: put it back and deliver the signal again. It is
  // blocked while this handler runs, so it arrives as the handler returns
  // (a fault re-executes its instruction and meets the default action too).
  ::sigaction(sig, &previous, nullptr);
  ::raise(sig);
}

[[noreturn]] void on_terminate() {
  if (!g_crash_logged.exchange(true)) {
    std::string message;
    if (std::exception_ptr current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        message = e.what();
      } catch (...) {
        // Not an exception object: no text to report.
      }
    }
    log_panic(message, kUnknownCrashFile, 0);
  }
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

bool copy_path(const std::string& from, char* to) {
  if (from.size() >= PATH_MAX) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

void install_once() {
  if (const ErrorLog* log = process_error_log()) {
    g_have_log_paths = copy_path(log->path().string(), g_log_path) && copy_path(log->old_path().string(), g_old_log_path);
  }
  g_previous_terminate = std::set_terminate(&on_terminate);
  for (int sig : kFatalSignals) {
    struct sigaction action {};
    action.sa_sigaction = &on_fatal_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigaction(sig, &action, &g_previous_actions[sig]);
  }
}

}  // namespace

std::string crash_text(std::string_view message, std::string_view file, std::uint32_t line) {
  std::string text(message);
  text += " at ";
  text += file;
  text += ':';
  text += std::to_string(line);
  return text;
}

void log_panic(std::string_view message, std::string_view file, std::uint32_t line) noexcept {
  try {
    log_error(kCrashTag, crash_text(message, file, line));
  } catch (...) {
    // Out of memory: nothing more can be reported.
  }
}

void install_crash_handler() {
  static std::once_flag once;
  std::call_once(once, install_once);
}

}  // namespace tidemarrow
