/*
 * Runs the invoke mode in-process and checks the exit status and the text left on each stream. The
 * fixture points the environment at a temporary data folder and a known password; `invoke` then
 * builds an argument list, calls `run_invoke` and hands back what it wrote. Calls within one test
 * share that folder, so a login made by one is still there for the next. Status 1 stands for a
 * failed command or setup, 2 for a wrong number of words.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/invoke_mode.hh"
#include "support/temp_dir.hh"

namespace tidemarrow {
namespace {

using nlohmann::json;

struct InvokeRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The settings live in the environment, which is process-wide: each case
// sets them and puts back what it found.
class InvokeModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TIDEMARROW_DATA_DIR", "TIDEMARROW_INITIAL_PASSWORD"}) {
      const char* value = std::getenv(name);
      // The value is copied because a later setenv may invalidate the pointer getenv returned;
      // nullopt keeps an unset variable apart from one set to an empty string.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("TIDEMARROW_DATA_DIR", dir_.path().c_str(), 1);
    ::setenv("TIDEMARROW_INITIAL_PASSWORD", "invoke-pass", 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  InvokeRun invoke(std::vector<std::string> words) {
    std::vector<std::string> all = {"tidemarrow", "invoke"};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of `all`, so it has to be complete before this loop
    // and stay unchanged until run_invoke returns.
    for (std::string& w : all) argv.push_back(w.data());
    // A null pointer ends the list as it does for main, but is not counted: one word gives a count
    // of 3 and four pointers.
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream err;
    InvokeRun run;
    run.status = run_invoke(static_cast<int>(all.size()), argv.data(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
  }

  testing::TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(InvokeModeTest, ACommandPrintsItsJsonResultAndExitsZero) {
  InvokeRun login = invoke({"auth_login", R"({"login":" carla ","password":"invoke-pass"})"});
  ASSERT_EQ(login.status, 0) << login.err;
  EXPECT_EQ(login.out,
            R"({"login":"Carla","displayName":"Carla","assigneeId":"assignee-2","avatarUrl":"/avatars/carla.jpg","showHours":false})"
            "\n");

  // Each run is a new start: the session was kept in the data folder.
  InvokeRun session = invoke({"auth_session"});
  ASSERT_EQ(session.status, 0) << session.err;
  EXPECT_EQ(json::parse(session.out)["login"], "Carla");

  InvokeRun timeline = invoke({"get_timeline"});
  ASSERT_EQ(timeline.status, 0) << timeline.err;
  EXPECT_FALSE(json::parse(timeline.out)["assignees"].empty());
}

TEST_F(InvokeModeTest, AnErrorTextGoesToStandardErrorAndExitsOne) {
  InvokeRun unknown = invoke({"no_such_command", "{}"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "Command no_such_command not found\n");

  InvokeRun wrong = invoke({"auth_login", R"({"login":"carla","password":"nope"})"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.err, "Wrong email or password\n");

  InvokeRun missing = invoke({"auth_login", R"({"login":"carla"})"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "invalid args `password` for command `auth_login`: command auth_login missing required key password\n");
}

TEST_F(InvokeModeTest, ArgumentsNestedTooDeeplyAreRefusedBeforeAnythingRuns) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  // The password is correct and the login is of the wrong kind, so the expected text shows that
  // depth is judged before the login's type.
  InvokeRun run = invoke({"auth_login", R"({"login":)" + deep + R"(,"password":"invoke-pass"})"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "The arguments are nested too deeply\n");
  // 127 levels are read, and refused by the command as a wrong kind.
  InvokeRun deepest = invoke({"auth_login", R"({"login":)" + std::string(126, '[') + std::string(126, ']') +
                                                R"(,"password":"invoke-pass"})"});
  EXPECT_EQ(deepest.status, 1);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // check. The object is one level and the arrays are 126, hence 127.
  EXPECT_EQ(deepest.err.rfind("invalid args `login` for command `auth_login`: invalid type: sequence", 0), 0u)
      << deepest.err;
}

TEST_F(InvokeModeTest, TheInitialPasswordIsNeverPrinted) {
  ::unsetenv("TIDEMARROW_INITIAL_PASSWORD");
  InvokeRun first = invoke({"auth_session"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "null\n");
  EXPECT_NE(first.err.find((dir_ / "initial-password").string()), std::string::npos) << first.err;
}

TEST_F(InvokeModeTest, ASetupFailureIsReportedAsSuch) {
  testing::write_file(dir_ / "users.json", "not json");
  InvokeRun run = invoke({"auth_session"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("Failed to setup app: error encountered during setup hook: ", 0), 0u) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST_F(InvokeModeTest, MissingOrExtraWordsPrintTheUsage) {
  // The arguments may be left out, as the first test does with get_timeline, but the command may
  // not, and a third word is one too many.
  EXPECT_EQ(invoke({}).status, 2);
  EXPECT_EQ(invoke({"get_timeline", "{}", "extra"}).status, 2);
}

}  // namespace
}  // namespace tidemarrow
