/*
 * Covers two guards. InstanceLock::acquire has three outcomes: an error when the lock file cannot
 * be set up, an empty optional when another holder has it, and otherwise a lock that lasts as long
 * as its object. The export destination accepts only a path that ExportChoices was told to
 * remember, and accepts it once.
 */
#include <gtest/gtest.h>

#include <optional>

#include "shell/export_choice.hh"
#include "shell/single_instance.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::shell {
namespace {

TEST(InstanceLockFallback, ASecondHolderIsToldAnotherCopyRuns) {
  testing::TempDir dir;
  // The test never creates `data`, so acquire must make the folder as well as the file, both
  // closed to other users.
  const auto path = dir / "data" / kInstanceLockName;
  Result<std::optional<InstanceLock>> first = InstanceLock::acquire(path);
  ASSERT_TRUE(first.ok()) << first.error_text();
  ASSERT_TRUE(first.value().has_value());
  EXPECT_EQ(testing::file_mode(path), 0600);
  EXPECT_EQ(testing::file_mode(path.parent_path()), 0700);

  // Another open file of the same lock conflicts as another process would.
  Result<std::optional<InstanceLock>> second = InstanceLock::acquire(path);
  ASSERT_TRUE(second.ok()) << second.error_text();
  EXPECT_FALSE(second.value().has_value());

  // Destroying the first holder releases the lock, so the next acquire succeeds.
  first.value().reset();
  Result<std::optional<InstanceLock>> after = InstanceLock::acquire(path);
  ASSERT_TRUE(after.ok()) << after.error_text();
  EXPECT_TRUE(after.value().has_value());
}

TEST(InstanceLockFallback, AMovedLockIsStillHeld) {
  testing::TempDir dir;
  const auto path = dir / kInstanceLockName;
  Result<std::optional<InstanceLock>> first = InstanceLock::acquire(path);
  ASSERT_TRUE(first.ok() && first.value().has_value());
  InstanceLock moved = std::move(*first.value());
  // Destroys the moved-from lock, which must not release what `moved` now owns.
  first.value().reset();
  Result<std::optional<InstanceLock>> second = InstanceLock::acquire(path);
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second.value().has_value());
}

TEST(InstanceLockFallback, AnUnusableFolderIsAnError) {
  testing::TempDir dir;
  // A regular file stands where the parent folder should be, so the lock file cannot be created.
  testing::write_file(dir / "file", "x");
  EXPECT_FALSE(InstanceLock::acquire(dir / "file" / kInstanceLockName).ok());
}

TEST(DialogExports, OnlyAPathTheDialogChoseOnce) {
  auto choices = std::make_shared<ExportChoices>();
  commands::ExportDestination destination = dialog_export_destination(choices);
  const dispatch::Context ctx;
  Result<std::filesystem::path> refused = destination(ctx, "/tmp/anything.db");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error_text(), kExportNotChosenText);

  choices->remember("/home/me/tidemarrow-backup.db");
  Result<std::filesystem::path> chosen = destination(ctx, "/home/me/tidemarrow-backup.db");
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(chosen.value(), std::filesystem::path("/home/me/tidemarrow-backup.db"));
  // The first use spent the choice, so the same path is now refused.
  EXPECT_FALSE(destination(ctx, "/home/me/tidemarrow-backup.db").ok());
  EXPECT_FALSE(destination(ctx, "").ok());
}

}  // namespace
}  // namespace tidemarrow::shell
