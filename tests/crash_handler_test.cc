#include <gtest/gtest.h>

#include "support/temp_dir.hh"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/crash_handler.hh"
#include "base/error_log.hh"

namespace tidemarrow {
namespace {

namespace fs = std::filesystem;

using testing::read_file;

// Each crash happens in a forked child (an exception escapes a thread, so
// that nothing of the test framework catches it), which installs the handler itself;
// the parent reads what the child left in the log.
class CrashHandlerTest : public ::testing::Test {
 protected:
  CrashHandlerTest() {
    GTEST_FLAG_SET(death_test_style, "fast");
    folder_ = fs::temp_directory_path() /
              ("tidemarrow-crash-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  ~CrashHandlerTest() override { fs::remove_all(folder_); }

  std::string log_text() const { return read_file(folder_ / "errors.log"); }
  // The log's lines without their time stamps.
  std::string entries() const {
    std::stringstream in(log_text());
    std::string line, out;
    while (std::getline(in, line)) out += line.substr(19) + "\n";
    return out;
  }

  fs::path folder_;
};

[[noreturn]] void earlier_terminate_handler() {
  std::fputs("earlier handler ran\n", stderr);
  std::_Exit(3);
}

TEST(CrashText, IsTheMessageAtFileAndLine) {
  EXPECT_EQ(crash_text("index out of range", "src/lib/x.cc", 42), "index out of range at src/lib/x.cc:42");
  EXPECT_EQ(crash_text("", "<unknown>", 0), " at <unknown>:0");
}

TEST_F(CrashHandlerTest, AnUncaughtExceptionIsLoggedOnceThenTheEarlierHandlerRuns) {
  EXPECT_EXIT(
      {
        std::set_terminate(&earlier_terminate_handler);
        set_error_log_path(folder_ / "tidemarrow.db");
        std::thread([] { throw std::runtime_error("bad state\nsecond line"); }).join();
      },
      ::testing::ExitedWithCode(3), "earlier handler ran");
  EXPECT_EQ(entries(), " [crash_hook] bad state \xE2\x8F\x8E second line at <unknown>:0\n");
}

TEST_F(CrashHandlerTest, ANonExceptionThrowIsLoggedWithAnEmptyMessage) {
  EXPECT_DEATH(
      {
        set_error_log_path(folder_ / "tidemarrow.db");
        std::thread([] { throw 7; }).join();
      },
      "");
  // One entry only: the abort that follows is not a second crash.
  EXPECT_EQ(entries(), " [crash_hook]  at <unknown>:0\n");
}

// Signals that the sanitizers leave to the default action (they report
// SIGSEGV, SIGBUS and SIGFPE themselves) show the chaining best.
TEST_F(CrashHandlerTest, AFatalSignalIsLoggedThenTheDefaultActionEndsTheProcess) {
  EXPECT_EXIT(
      {
        set_error_log_path(folder_ / "tidemarrow.db");
        ::raise(SIGILL);
      },
      ::testing::KilledBySignal(SIGILL), "");
  EXPECT_EQ(entries(), " [crash_hook] fatal signal SIGILL at <unknown>:0\n");
}

TEST_F(CrashHandlerTest, NothingIsLoggedWithoutALogPath) {
  EXPECT_EXIT(
      {
        install_crash_handler();
        ::raise(SIGABRT);
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_FALSE(fs::exists(folder_ / "errors.log"));
}

}  // namespace
}  // namespace tidemarrow
