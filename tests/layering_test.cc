// The core is built in floors, and each floor includes only itself and the
// floors below it: the engine never reaches the database, the database never
// reaches the commands, the commands never reach a transport. The engine, the
// database layer and the commands run on what they are given: no
// process-wide mutable state, no thread-local, no environment read.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tidemarrow {
namespace {

namespace fs = std::filesystem;

struct Floor {
  std::string dir;                // under src/
  std::set<std::string> may_use;  // the floors below that it may include
};

const std::vector<Floor>& floors() {
  static const std::vector<Floor> table = {
      {"base", {}},
      {"timeline/types", {"base"}},
      {"timeline/visibility", {"base", "timeline/types"}},
      {"timeline/math", {"base", "timeline/types", "timeline/visibility"}},
      {"timeline/db", {"base", "timeline/types", "timeline/visibility", "timeline/math"}},
      {"auth", {"base", "timeline/types", "timeline/visibility", "timeline/math", "timeline/db"}},
      {"asana", {"base", "timeline/types", "timeline/visibility", "timeline/math", "timeline/db"}},
      {"app", {"base", "timeline/types", "timeline/visibility", "timeline/math", "timeline/db", "auth", "asana"}},
      {"server",
       {"base", "timeline/types", "timeline/visibility", "timeline/math", "timeline/db", "auth", "asana", "app"}},
      {"shell",
       {"base", "timeline/types", "timeline/visibility", "timeline/math", "timeline/db", "auth", "asana", "app",
        "server"}},
  };
  return table;
}

fs::path source_root() { return fs::path(TIDEMARROW_TEST_DATA).parent_path().parent_path() / "src"; }

bool starts_with_dir(const std::string& include, const std::string& dir) {
  return include.size() > dir.size() && include.compare(0, dir.size(), dir) == 0 && include[dir.size()] == '/';
}

TEST(LayeringTest, EveryFloorIncludesOnlyItselfAndTheFloorsBelow) {
  const std::regex quoted_include(R"re(^\s*#\s*include\s+"([^"]+)")re");
  int files = 0;
  for (const Floor& floor : floors()) {
    const fs::path dir = source_root() / floor.dir;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cc" && ext != ".hh")) continue;
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, quoted_include)) continue;
        const std::string include = m[1];
        bool allowed = starts_with_dir(include, floor.dir);
        for (const std::string& below : floor.may_use) allowed = allowed || starts_with_dir(include, below);
        EXPECT_TRUE(allowed) << entry.path().lexically_relative(source_root()).string() << " includes \"" << include
                             << "\"";
      }
    }
  }
  EXPECT_GT(files, 100);
}

// The words that give away state nobody passes in. A word is matched in the
// code outside line comments.
struct ForbiddenWord {
  std::string word;
  std::string why;
};

const std::vector<ForbiddenWord>& forbidden_words() {
  static const std::vector<ForbiddenWord> table = {
      {"getenv", "the environment is read once at start-up, by the app's options"},
      {"thread_local", "what a call needs travels in its context"},
      {"engine_settings", "the calendar settings are a TeamCalendar value passed in"},
      {"std::atomic", "a process-wide flag is mutable state nobody passes in"},
      {"static std::mutex", "a process-wide lock guards process-wide state"},
      {"static std::shared_mutex", "a process-wide lock guards process-wide state"},
      {"CURRENT_VIEWER", "the acting person travels in each call's session"},
      {"current_viewer", "the acting person travels in each call's session"},
      {"RequestViewerScope", "the acting person travels in each call's session"},
      {"_for_tests", "a reset for tests gives away state that outlives a call"},
  };
  return table;
}

// Folders under src/ that must run on what they are given.
const std::vector<std::string>& context_free_dirs() {
  static const std::vector<std::string> dirs = {"timeline", "app/commands"};
  return dirs;
}

// Files that still hold such state, with the word, until their own change
// moves it into the call's context.
const std::set<std::pair<std::string, std::string>>& not_yet_moved() {
  static const std::set<std::pair<std::string, std::string>> known = {};
  return known;
}

TEST(LayeringTest, TheEngineDatabaseAndCommandsHoldNoProcessWideState) {
  int files = 0;
  for (const std::string& dir : context_free_dirs()) {
    const fs::path root = source_root() / dir;
    ASSERT_TRUE(fs::is_directory(root)) << root;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cc" && ext != ".hh")) continue;
      ++files;
      const std::string name = entry.path().lexically_relative(source_root()).string();
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        const std::string code = line.substr(0, line.find("//"));
        for (const ForbiddenWord& f : forbidden_words()) {
          if (code.find(f.word) == std::string::npos || not_yet_moved().contains({name, f.word})) continue;
          ADD_FAILURE() << name << ":" << number << " uses " << f.word << ": " << f.why;
        }
      }
    }
  }
  EXPECT_GT(files, 100);
}

// A static variable in the engine is state shared by every call: a
// `static` that starts a declaration ending in ";", "=" or "{" before any
// parenthesis, unless it is a constant.
const std::regex& static_variable() {
  static const std::regex pattern(R"re(\bstatic\s+(?!const\b|constexpr\b)[^;(){}=]*[;={])re");
  return pattern;
}

TEST(LayeringTest, TheEngineHoldsNoStaticState) {
  const fs::path root = source_root() / "timeline/math";
  ASSERT_TRUE(fs::is_directory(root)) << root;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cc" && ext != ".hh")) continue;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string code = line.substr(0, line.find("//"));
      if (std::regex_search(code, static_variable())) {
        ADD_FAILURE() << entry.path().lexically_relative(source_root()).string() << ":" << number
                      << " holds static state: the engine runs on the values it is given";
      }
    }
  }
  EXPECT_GT(files, 40);
}

// The rule above, on the shapes it must tell apart.
TEST(LayeringTest, TheStaticStateRuleTellsVariablesFromConstantsAndFunctions) {
  const struct {
    const char* code;
    bool flagged;
  } cases[] = {
      {"  static Registry r;", true},
      {"  static std::map<int, std::string> cache;", true},
      {"  static int calls = 0;", true},
      {"  static std::vector<int> seen{};", true},
      {"  static const std::vector<int> table = {1, 2};", false},
      {"  static constexpr unsigned kDays[] = {31, 28};", false},
      {"  static bool is_digit(char c) { return c >= '0'; }", false},
      {"  static Zone utc();", false},
      {"  return static_cast<int>(x);", false},
  };
  for (const auto& c : cases) EXPECT_EQ(std::regex_search(std::string(c.code), static_variable()), c.flagged) << c.code;
}

}  // namespace
}  // namespace tidemarrow
