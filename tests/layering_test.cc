// The core is built in floors, and each floor includes only itself and the
// floors below it: the engine never reaches the database, the database never
// reaches the commands, the commands never reach a transport.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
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

// The acting person travels in each call's session; no floor of the engine,
// the database or the commands keeps one of its own for calls to read.
struct ForbiddenWords {
  std::string dir;  // under src/
  std::vector<std::string> words;
};

const std::vector<ForbiddenWords>& acting_person_words() {
  static const std::vector<ForbiddenWords> table = {
      {"timeline", {"CURRENT_VIEWER", "current_viewer", "RequestViewerScope"}},
      {"app/commands", {"CURRENT_VIEWER", "current_viewer", "RequestViewerScope"}},
  };
  return table;
}

TEST(LayeringTest, NoActingPersonIsKeptOutsideTheCallsSession) {
  int files = 0;
  for (const ForbiddenWords& rule : acting_person_words()) {
    const fs::path dir = source_root() / rule.dir;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cc" && ext != ".hh")) continue;
      ++files;
      std::ifstream in(entry.path());
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const std::string& word : rule.words) {
        EXPECT_EQ(text.find(word), std::string::npos)
            << entry.path().lexically_relative(source_root()).string() << " mentions " << word;
      }
    }
  }
  EXPECT_GT(files, 100);
}

}  // namespace
}  // namespace tidemarrow
