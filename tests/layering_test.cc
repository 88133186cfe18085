// The core is built in floors, and each floor includes only itself and the
// floors below it: the engine never reaches the database, the database never
// reaches the commands, the commands never reach a transport. The engine, the
// database layer and the commands run on what they are given: no
// process-wide mutable state, no thread-local, no environment read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tidemarrow {
namespace {

namespace fs = std::filesystem;

// The folders of the core and the programs around it, lowest floor first.
// A folder's files include only the folder itself and folders on lower
// floors; folders that share a floor never include each other. A folder
// stands for everything below it unless a deeper folder is listed too.
const std::vector<std::vector<std::string>>& floors() {
  static const std::vector<std::vector<std::string>> table = {
      {"base"},
      {"base/json"},
      {"timeline/types"},
      {"timeline/visibility"},
      {"timeline/math"},
      {"auth", "asana"},
      {"store/sql"},
      {"store/schema"},
      {"store"},
      {"store/upgrade"},
      {"readmodel"},
      {"ops"},
      {"ops/offline"},
      {"ops/settings", "ops/feed"},
      {"ops/slots", "ops/people"},
      {"ops/asana"},
      {"ops/files"},
      {"ops/startup"},
      {"app"},
      {"server"},
      {"shell"},
  };
  return table;
}

fs::path source_root() { return fs::path(TIDEMARROW_TEST_DATA).parent_path().parent_path() / "src"; }

bool inside(const std::string& path, const std::string& dir) {
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

// A source file under src/: its path there and its lines.
struct SourceFile {
  std::string name;
  std::vector<std::string> lines;
};

// Every .cc and .hh file under src/, read once for all the checks below.
const std::vector<SourceFile>& source_files() {
  static const std::vector<SourceFile> files = [] {
    std::vector<SourceFile> read;
    for (const auto& entry : fs::recursive_directory_iterator(source_root())) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cc" && ext != ".hh")) continue;
      SourceFile file{entry.path().lexically_relative(source_root()).string(), {}};
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) file.lines.push_back(std::move(line));
      read.push_back(std::move(file));
    }
    return read;
  }();
  return files;
}

// The source files under the folder DIR of src/.
std::vector<const SourceFile*> source_files_in(const std::string& dir) {
  std::vector<const SourceFile*> in_dir;
  for (const SourceFile& file : source_files()) {
    if (inside(file.name, dir)) in_dir.push_back(&file);
  }
  return in_dir;
}

// A line without its line comment.
std::string code_of(const std::string& line) { return line.substr(0, line.find("//")); }

struct Place {
  std::string folder;
  std::size_t floor = 0;
};

// The listed folder a file (a path under src/) belongs to: the deepest one
// that holds it.
std::optional<Place> place_of(const std::string& path) {
  std::optional<Place> best;
  for (std::size_t floor = 0; floor < floors().size(); ++floor) {
    for (const std::string& folder : floors()[floor]) {
      if (inside(path, folder) && (!best || folder.size() > best->folder.size())) best = Place{folder, floor};
    }
  }
  return best;
}

TEST(LayeringTest, EveryFloorIncludesOnlyItselfAndTheFloorsBelow) {
  const std::regex quoted_include(R"re(^\s*#\s*include\s+"([^"]+)")re");
  int files = 0;
  for (const SourceFile& file : source_files()) {
    const std::string& name = file.name;
    const std::optional<Place> from = place_of(name);
    if (!from) continue;
    ++files;
    for (const std::string& line : file.lines) {
      std::smatch m;
      if (!std::regex_search(line, m, quoted_include)) continue;
      const std::string include = m[1];
      const std::optional<Place> to = place_of(include);
      EXPECT_TRUE(to.has_value()) << name << " includes \"" << include << "\", which lies in no listed folder";
      if (!to || to->folder == from->folder) continue;
      EXPECT_LT(to->floor, from->floor) << name << " (" << from->folder << ") includes \"" << include << "\" ("
                                        << to->folder << ")";
    }
  }
  EXPECT_GT(files, 400);
}

// The floor rule above, on the shapes it must tell apart.
TEST(LayeringTest, AFileBelongsToTheDeepestListedFolder) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"store/meta.hh", "store"},
      {"store/sql/connection.hh", "store/sql"},
      {"timeline/math/pass/scheduling_pass.hh", "timeline/math"},
      {"ops/slots/move_slot.hh", "ops/slots"},
      {"ops/slot_command_frame.hh", "ops"},
      {"base/json/read.hh", "base/json"},
  };
  for (const auto& c : cases) {
    const std::optional<Place> place = place_of(c.path);
    ASSERT_TRUE(place.has_value()) << c.path;
    EXPECT_EQ(place->folder, c.folder) << c.path;
  }
  EXPECT_FALSE(place_of("storehouse/x.hh").has_value());
}

// A folder is a room a reader takes in at a glance: past about forty files
// it hides the floors inside it and wants splitting into folders of its own.
TEST(LayeringTest, NoSourceFolderHoldsMoreThanAboutFortyFiles) {
  constexpr std::size_t kMostFiles = 45;
  for (const auto& entry : fs::recursive_directory_iterator(source_root())) {
    if (!entry.is_directory()) continue;
    const auto files = std::count_if(fs::directory_iterator(entry.path()), fs::directory_iterator(),
                                     [](const fs::directory_entry& e) { return e.is_regular_file(); });
    EXPECT_LE(static_cast<std::size_t>(files), kMostFiles)
        << entry.path().lexically_relative(source_root()).string() << " holds " << files << " files";
  }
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
  static const std::vector<std::string> dirs = {"timeline", "store", "readmodel", "ops", "app/commands", "app/rights",
                                                 "app/dispatch"};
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
    ASSERT_TRUE(fs::is_directory(source_root() / dir)) << source_root() / dir;
    for (const SourceFile* file : source_files_in(dir)) {
      ++files;
      for (std::size_t i = 0; i < file->lines.size(); ++i) {
        const std::string code = code_of(file->lines[i]);
        for (const ForbiddenWord& f : forbidden_words()) {
          if (code.find(f.word) == std::string::npos || not_yet_moved().contains({file->name, f.word})) continue;
          ADD_FAILURE() << file->name << ":" << i + 1 << " uses " << f.word << ": " << f.why;
        }
      }
    }
  }
  EXPECT_GT(files, 100);
}

// The engine works on the instant it is given: only the floor that owns the
// clocks reads one (base/system_clock).
TEST(LayeringTest, TheEngineReadsNoClock) {
  const std::vector<std::string> clock_words = {"system_clock", "steady_clock", "high_resolution_clock",
                                                "system_utc_now", "time("};
  int files = 0;
  for (const SourceFile* file : source_files_in("timeline")) {
    ++files;
    for (std::size_t i = 0; i < file->lines.size(); ++i) {
      const std::string code = code_of(file->lines[i]);
      for (const std::string& word : clock_words) {
        const std::size_t at = code.find(word);
        // "time(" as a call of its own, not the end of a longer name nor a
        // member of something else (a JSON writer's .time(...)).
        const auto part_of_name = [&](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '>';
        };
        const bool whole = at != std::string::npos && (at == 0 || !part_of_name(code[at - 1]));
        if (whole) {
          ADD_FAILURE() << file->name << ":" << i + 1 << " reads the clock (" << word << "): the engine is given now";
        }
      }
    }
  }
  EXPECT_GT(files, 80);
}

// A static variable in the engine is state shared by every call: a
// `static` that starts a declaration ending in ";", "=" or "{" before any
// parenthesis, unless it is a constant.
const std::regex& static_variable() {
  static const std::regex pattern(R"re(\bstatic\s+(?!const\b|constexpr\b)[^;(){}=]*[;={])re");
  return pattern;
}

TEST(LayeringTest, TheEngineDatabaseAndCommandsHoldNoStaticState) {
  int files = 0;
  for (const std::string& dir : context_free_dirs()) {
    ASSERT_TRUE(fs::is_directory(source_root() / dir)) << source_root() / dir;
    for (const SourceFile* file : source_files_in(dir)) {
      ++files;
      for (std::size_t i = 0; i < file->lines.size(); ++i) {
        if (std::regex_search(code_of(file->lines[i]), static_variable())) {
          ADD_FAILURE() << file->name << ":" << i + 1 << " holds static state: it runs on the values it is given";
        }
      }
    }
  }
  EXPECT_GT(files, 300);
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
