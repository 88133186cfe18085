// A failed setup step leaves its reason in the error log. The log's path is
// set once for the whole process, so this file has an executable of its own
// whose first start names the folder the log is read from.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/setup.hh"
#include "base/crash_handler.hh"
#include "base/error_log.hh"
#include "support/app_fixture.hh"
#include "support/temp_dir.hh"

namespace tidemarrow {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::TempDir;
using testing::write_file;

TEST(SetupFailureLog, AFailureOnceTheLogHasItsPathIsWrittenThereWithTheCrashTag) {
  TempDir dir;
  write_file(dir / "users.json", "");  // an accounts file that does not read
  std::ostringstream notices;
  auto core = setup_app(testing::test_setup_options(dir.path(), notices, std::string("pw")));
  ASSERT_FALSE(core.ok());

  const fs::path log = dir / "errors.log";
  ASSERT_TRUE(fs::exists(log));
  const std::string text = read_text_file(log);
  const std::string entry = "[" + std::string(kCrashTag) + "] " + setup_failure_text(core.error_text()) + " at ";
  EXPECT_NE(text.find(entry), std::string::npos) << text;
  EXPECT_EQ(text.find(entry), text.rfind(entry)) << "logged once: " << text;
}

}  // namespace
}  // namespace tidemarrow
