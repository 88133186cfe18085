/*
 * Exercises the helpers that create private folders, files and temporaries against a real
 * temporary directory, reading modes and contents back from the file system. Each test gets its
 * own directory and a cleared umask from the fixture. Results are checked together with what must
 * stay untouched: the mode of folders and files that were already there, and their content.
 */
#include "base/private_files.hh"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hh"

namespace tidemarrow {
namespace {

namespace fs = std::filesystem;
using testing::file_mode;
using testing::TempDir;

// Runs with a permissive umask so that the modes below come from the code, not the umask.
class PrivateFilesTest : public ::testing::Test {
 protected:
  // umask() returns the mask it replaces, so this one call both clears it and saves what TearDown
  // puts back for the rest of the process.
  void SetUp() override { old_umask_ = ::umask(0); }
  void TearDown() override { ::umask(old_umask_); }
  mode_t old_umask_ = 0;
  TempDir dir_;
};

TEST_F(PrivateFilesTest, NewFoldersArePrivateAndExistingOnesKeepTheirMode) {
  // 0750 differs from 0700, so an existing folder that was wrongly tightened would show below.
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  ASSERT_TRUE(create_private_folders(dir_ / "a" / "b").ok());
  EXPECT_EQ(file_mode(dir_ / "a"), 0700);
  EXPECT_EQ(file_mode(dir_ / "a" / "b"), 0700);
  EXPECT_EQ(file_mode(dir_.path()), 0750);
  ASSERT_TRUE(create_private_folders(dir_ / "a" / "b").ok());
}

TEST_F(PrivateFilesTest, ANewFileIsPrivateAndAnExistingOneIsLeftAlone) {
  auto created = create_private_file(dir_ / "f");
  ASSERT_TRUE(created.ok());
  // The value tells whether this call made the file: true here, false for the second call.
  EXPECT_TRUE(*created);
  EXPECT_EQ(file_mode(dir_ / "f"), 0600);
  testing::write_file(dir_ / "f", "content");
  fs::permissions(dir_ / "f", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  auto again = create_private_file(dir_ / "f");
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again);
  EXPECT_EQ(file_mode(dir_ / "f"), 0640);
  EXPECT_EQ(fs::file_size(dir_ / "f"), 7u);
}

TEST_F(PrivateFilesTest, TemporaryFilesBesideATargetAreUniquePrivateAndHidden) {
  auto first = create_temporary_beside(dir_ / "export.db");
  auto second = create_temporary_beside(dir_ / "export.db");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(*first, *second);
  // Staying in the target's folder keeps both names on one file system, which rename(2) requires.
  EXPECT_EQ(first->parent_path(), dir_.path());
  EXPECT_TRUE(first->filename().string().starts_with(".export.db.tmp-"));
  EXPECT_EQ(file_mode(*first), 0600);
  ASSERT_TRUE(rename_into_place(*first, dir_ / "export.db").ok());
  EXPECT_FALSE(fs::exists(*first));
  EXPECT_EQ(file_mode(dir_ / "export.db"), 0600);
}

TEST_F(PrivateFilesTest, FailuresCarryTheSystemText) {
  EXPECT_EQ(create_private_file(dir_ / "missing" / "f").error_text(), "No such file or directory");
  EXPECT_EQ(rename_into_place(dir_ / "nothing", dir_ / "x").error_text(), "No such file or directory");
}

}  // namespace
}  // namespace tidemarrow
