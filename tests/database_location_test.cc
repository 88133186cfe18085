#include "timeline/db/database_location.hh"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.hh"

namespace tidemarrow::db {
namespace {

namespace fs = std::filesystem;
using testing::file_mode;
using testing::TempDir;
using testing::write_file;

std::string content_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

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
  fs::permissions(resources / "data" / "timeline.db", fs::perms::owner_all | fs::perms::group_read |
                                                          fs::perms::others_read);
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

}  // namespace
}  // namespace tidemarrow::db
