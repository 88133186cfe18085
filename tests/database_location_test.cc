/*
 * Checks how the database file of a data folder is settled: a current file wins over the other
 * sources, a legacy file is renamed to the current name, a shipped copy is installed where there
 * is no database, and with no source at all just a path comes back. The tests lay out real
 * folders, call locate_database_file and read names, contents and modes back from disk. Each
 * source holds its own word, such as legacy or shipped, so the content of the result tells where
 * it came from.
 */
#include "store/database_location.hh"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/read_only_folder.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::db {
namespace {

namespace fs = std::filesystem;
using testing::file_mode;
using testing::TempDir;
using testing::write_file;

// A file that cannot be opened reads as an empty string, so comparing with a non-empty word also
// proves that the file exists.
std::string content_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// With a current, a legacy and a shipped file present at once, the current one must win and the
// legacy file must stay on disk untouched.
TEST(DatabaseLocationTest, CurrentFileIsUsedAsItIs) {
  TempDir data;
  TempDir resources;
  write_file(data / "tidemarrow.db", "current");
  write_file(data / "quenvoral.db", "legacy");
  fs::create_directories(resources / "data");
  write_file(resources / "data" / "timeline.db", "shipped");
  auto found = locate_database_file(data.path(), resources.path());
  ASSERT_TRUE(found.ok()) << found.error_text();
  EXPECT_EQ(*found, data / "tidemarrow.db");
  EXPECT_EQ(content_of(*found), "current");
  EXPECT_TRUE(fs::exists(data / "quenvoral.db"));
}

// SQLite finds a write-ahead log by the database's name plus "-wal". Renaming the database alone
// would cut it off from changes that are still only in the log.
TEST(DatabaseLocationTest, LegacyFileIsRenamedWithItsCompanions) {
  TempDir data;
  write_file(data / "quenvoral.db", "legacy");
  write_file(data / "quenvoral.db-wal", "wal");
  write_file(data / "quenvoral.db-shm", "shm");
  auto found = locate_database_file(data.path(), std::nullopt);
  ASSERT_TRUE(found.ok()) << found.error_text();
  EXPECT_EQ(*found, data / "tidemarrow.db");
  EXPECT_EQ(content_of(data / "tidemarrow.db"), "legacy");
  EXPECT_EQ(content_of(data / "tidemarrow.db-wal"), "wal");
  EXPECT_EQ(content_of(data / "tidemarrow.db-shm"), "shm");
  for (const char* gone : {"quenvoral.db", "quenvoral.db-wal", "quenvoral.db-shm"}) {
    EXPECT_FALSE(fs::exists(data / gone)) << gone;
  }
}

// Missing companions are no error, and none is made up under the new name.
TEST(DatabaseLocationTest, LegacyFileWithoutCompanionsIsRenamedAlone) {
  TempDir data;
  write_file(data / "quenvoral.db", "legacy");
  ASSERT_TRUE(locate_database_file(data.path(), std::nullopt).ok());
  EXPECT_EQ(content_of(data / "tidemarrow.db"), "legacy");
  EXPECT_FALSE(fs::exists(data / "tidemarrow.db-wal"));
}

TEST(DatabaseLocationTest, ShippedCopyIsPutInPlacePrivatelyOnAFirstStart) {
  TempDir base;
  TempDir resources;
  fs::create_directories(resources / "data");
  write_file(resources / "data" / "timeline.db", "shipped");
  // The shipped file has mode 0744 here, so the 0600 expected below cannot come from copying the
  // source's permissions.
  fs::permissions(resources / "data" / "timeline.db", fs::perms::owner_all | fs::perms::group_read |
                                                          fs::perms::others_read);
  // This folder does not exist yet; the call has to create it, with mode 0700.
  const fs::path data = base / "new-data";
  auto found = locate_database_file(data, resources.path());
  ASSERT_TRUE(found.ok()) << found.error_text();
  EXPECT_EQ(content_of(data / "tidemarrow.db"), "shipped");
  EXPECT_EQ(file_mode(data / "tidemarrow.db"), 0600);
  EXPECT_EQ(file_mode(data), 0700);
  // Nothing but the database is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1);
}

TEST(DatabaseLocationTest, WithoutAnyFileThePathIsGivenForTheOpenToCreate) {
  TempDir data;
  TempDir resources;  // holds no shipped copy
  auto found = locate_database_file(data.path(), resources.path());
  ASSERT_TRUE(found.ok()) << found.error_text();
  EXPECT_EQ(*found, data / "tidemarrow.db");
  EXPECT_FALSE(fs::exists(*found));
}

// The set makes the comparison independent of the order in which the directory lists its entries.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Even a folder with a current database is refused, so being able to write there is a condition
// for using a file, not just for renaming or copying one.
TEST(DatabaseLocationTest, AFolderThatTakesNoNewFileIsNamedAsReadOnlyAndNothingMoves) {
  struct Case {
    const char* what;
    std::vector<const char*> files;
  };
  const Case cases[] = {
      {"an empty folder", {}},
      {"a current database", {"tidemarrow.db"}},
      {"a legacy database", {"quenvoral.db", "quenvoral.db-wal"}},
  };
  for (const Case& c : cases) {
    TempDir data;
    TempDir resources;
    for (const char* name : c.files) write_file(data / name, name);
    fs::create_directories(resources / "data");
    write_file(resources / "data" / "timeline.db", "shipped");
    const std::set<std::string> before = names_in(data.path());
    // The folder is locked after its files are written and listed. Being declared after data, this
    // guard is destroyed before the temporary folder is.
    testing::ReadOnlyFolder read_only(data.path());
    // The skip returns from the whole test, so the remaining cases do not run either.
    if (!read_only.made()) GTEST_SKIP() << "this system cannot make a folder read-only for this user";

    auto found = locate_database_file(data.path(), resources.path());
    ASSERT_FALSE(found.ok()) << c.what;
    EXPECT_EQ(found.error_text(), read_only_folder_text(data.path())) << c.what;
    EXPECT_NE(found.error_text().find(data.path().string() + " is read-only"), std::string::npos) << c.what;
    EXPECT_EQ(names_in(data.path()), before) << c.what;
  }
}

TEST(DatabaseLocationTest, AWritableFolderKeepsNoTraceOfTheCheck) {
  TempDir data;
  write_file(data / "tidemarrow.db", "current");
  // The check is called once directly and once through locate_database_file; neither may leave an
  // extra name beside the database.
  ASSERT_TRUE(require_writable_folder(data.path()).ok());
  ASSERT_TRUE(locate_database_file(data.path(), std::nullopt).ok());
  EXPECT_EQ(names_in(data.path()), std::set<std::string>{"tidemarrow.db"});
}

}  // namespace
}  // namespace tidemarrow::db
