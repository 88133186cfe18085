/*
 * Checks the export of the live database to a file of the user's choice. The fixture leaves its
 * one test row in the write-ahead log, so copying just the main file would miss it. Each test
 * exports through the shared state and then opens the result separately, or looks at the folder
 * and at the error text. Refused and failed exports must leave the database and its surroundings
 * as they were.
 */
#include "ops/files/database_copy.hh"

#include <gtest/gtest.h>

#include "store/schema/schema_tables.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::db {
namespace {

namespace fs = std::filesystem;
using testing::file_mode;
using testing::TempDir;

class DatabaseCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = DbState::open(dir_ / "data" / "tidemarrow.db");
    ASSERT_TRUE(opened.ok());
    state_ = *opened;
    // The lock lasts until SetUp returns, so it is released before a test starts its copy.
    auto held = state_->lock();
    ASSERT_TRUE(create_current_schema(held.conn()).ok());
    // Committed, but still only in the write-ahead log: no checkpoint yet.
    ASSERT_TRUE(held->execute_batch("PRAGMA wal_autocheckpoint = 0").ok());
    ASSERT_TRUE(held->execute("INSERT INTO meta (key, value) VALUES ('k', 'in the log')").ok());
  }

  // Returns the error text in place of the value, so a failed comparison shows why the copy
  // couldn't be read.
  static std::string read_value(const fs::path& db) {
    auto conn = Connection::open(db, OpenMode::ReadOnly);
    if (!conn.ok()) return conn.error_text();
    auto value =
        conn->query_one("SELECT value FROM meta WHERE key = 'k'", [](const Statement& r) { return r.text(0); });
    return value.ok() ? *value : value.error_text();
  }
  // Counts direct entries only, which is enough to notice leftover files beside a target.
  static std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }

  // Declared before the state, so the fixture gives up its hold on the database before the folder
  // object is destroyed.
  TempDir dir_;
  std::shared_ptr<DbState> state_;
};

TEST_F(DatabaseCopyTest, TheExportIsAReadablePrivateCopyWithEverythingCommitted) {
  // Neither folder exists yet, so the copy has to create both. The apostrophe would end an SQL
  // string literal if the path were put into a statement unescaped.
  const fs::path target = dir_ / "exports" / "deep" / "team's copy.db";
  ASSERT_TRUE(copy_database_file(*state_, target).ok());
  EXPECT_EQ(read_value(target), "in the log");
  // The copy holds everything in the database, so only its owner may read or write it, and the
  // created folder is closed to others as well.
  EXPECT_EQ(file_mode(target), 0600);
  EXPECT_EQ(file_mode(dir_ / "exports"), 0700);
  // Only the copy is left: no temporary file, no journal companions.
  EXPECT_EQ(entries_in(target.parent_path()), 1u);
  // The database stays usable after the copy.
  auto held = state_->lock();
  EXPECT_TRUE(held->execute("INSERT INTO meta (key, value) VALUES ('after', '1')").ok());
}

TEST_F(DatabaseCopyTest, AFileAlreadyThereIsReplaced) {
  const fs::path target = dir_ / "copy.db";
  // Not a database at all, so a readable value afterwards proves that the old content was
  // replaced.
  testing::write_file(target, "something else");
  ASSERT_TRUE(copy_database_file(*state_, target).ok());
  EXPECT_EQ(read_value(target), "in the log");
}

TEST_F(DatabaseCopyTest, AFailureLeavesNoTemporaryFileBehind) {
  fs::create_directory(dir_ / "taken");
  // A folder with something in it can't be replaced by a file, which makes the export fail.
  testing::write_file(dir_ / "taken" / "inside", "x");
  EXPECT_EQ(copy_database_file(*state_, dir_ / "taken").error_text(), "Is a directory");
  EXPECT_EQ(entries_in(dir_.path()), 2u);  // "data" and "taken"
}

TEST_F(DatabaseCopyTest, TheDatabaseFileAndItsCompanionsAreRefusedAsTargets) {
  for (const std::string name : {"tidemarrow.db", "tidemarrow.db-wal", "tidemarrow.db-shm"}) {
    EXPECT_EQ(copy_database_file(*state_, dir_ / "data" / name).error_text(), kExportOverDatabase) << name;
    // The extra "." spells the same file differently, so comparing the paths as plain text would
    // not be enough.
    EXPECT_EQ(copy_database_file(*state_, dir_ / "data" / "." / name).error_text(), kExportOverDatabase) << name;
  }
  EXPECT_EQ(read_value(dir_ / "data" / "tidemarrow.db"), "in the log");
}

}  // namespace
}  // namespace tidemarrow::db
