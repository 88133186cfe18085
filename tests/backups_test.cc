/*
 * Runs real backups in temporary folders and checks their names, their contents, their permissions
 * and which old ones are pruned. A fixed instant and a fixed time zone make file names
 * predictable, and a small live database supplies one committed value that is read back from the
 * copy. A startup backup is begun before the working connection opens and finished afterwards, so
 * its tests write in between to see which state the copy caught. Pruning goes by file name alone,
 * so those tests fill the folder with dummy files and then write one backup, which triggers the
 * pruning.
 */
#include "ops/files/backups.hh"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>

#include "store/schema/schema_tables.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::db {
namespace {

namespace fs = std::filesystem;
using testing::file_mode;
using testing::TempDir;
using testing::write_file;

// 2026-03-05T14:25:01.007Z
const TimePoint kAt{std::chrono::milliseconds{1'772'720'701'007}};

// Collects into a set because a directory is listed in no particular order.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Backups of February 1st, 2nd … `days`th, each with the text "old".
void write_old_backups(const fs::path& folder, int days) {
  // The day has two digits so that the byte order of the names is also their date order, which
  // pruning relies on. All dates lie before kAt, so a backup written at kAt is the newest. days
  // must not exceed 28.
  for (int day = 1; day <= days; ++day) {
    char name[64];
    std::snprintf(name, sizeof name, "tidemarrow_2026-02-%02d_120000_000.db", day);
    write_file(folder / name, "old");
  }
}

// Opens the copy read-only so that looking at it does not change it. A failure is returned as its
// text, so the failing comparison shows the cause.
std::string read_value(const fs::path& db, std::string_view key) {
  auto conn = Connection::open(db, OpenMode::ReadOnly);
  if (!conn.ok()) return conn.error_text();
  auto value = conn->query_one(
      "SELECT value FROM meta WHERE key = ?1", [](const Statement& r) { return r.text(0); }, key);
  return value.ok() ? *value : value.error_text();
}

// A live database with one committed value.
std::shared_ptr<DbState> live_database(const fs::path& path) {
  auto state = DbState::open(path);
  // These checks are EXPECT because ASSERT needs a function returning void. The lock is released
  // when the function returns, so the caller can take it again.
  EXPECT_TRUE(state.ok());
  auto held = (*state)->lock();
  EXPECT_TRUE(create_current_schema(held.conn()).ok());
  EXPECT_TRUE(held->execute("INSERT INTO meta (key, value) VALUES ('k', 'committed')").ok());
  return *state;
}

// Sets the process's time zone for one scope and puts the old one back. The zone is shared by the
// whole process, so nothing else may depend on local time while an instance lives.
class LocalZone {
 public:
  explicit LocalZone(const char* tz) {
    // The value is copied into a string first, because the pointer from getenv may no longer be
    // valid after setenv.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~LocalZone() {
    // A TZ that was unset is unset again, not set to empty, since the two can select different
    // zones.
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

// What counts is a known lower-case prefix and the .db ending; between them there may be nothing
// at all. Of a path just the last part is looked at. The leading dot rules out a temporary file,
// and a name that is not valid UTF-8 is refused.
TEST(Backups, NamesThatCountAsBackups) {
  struct Case {
    std::string name;
    bool counts;
  };
  const Case cases[] = {
      {"tidemarrow_2026-03-05_142501_007.db", true},
      {"tidemarrow_2026-03-05_142501_007_1.db", true},
      {"quenvoral_2024-01-01_000000_000.db", true},
      {"tidemarrow_.db", true},
      {"backups/tidemarrow_a.db", true},
      {"notes.txt", false},
      {"tidemarrow_x.zip", false},
      {"quenvoral_", false},
      {"Tidemarrow_a.db", false},
      {".tidemarrow_a.db.tmp-1234", false},
      {"tidemarrow_\xff.db", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_backup_file_name(c.name), c.counts) << c.name;
}

TEST(Backups, TheStampIsTheMachinesLocalTimeWithMilliseconds) {
  {
    // The inner scope ends UTC before the next zone is set, so each restores what it found.
    LocalZone utc("UTC0");
    EXPECT_EQ(backup_stamp(kAt), "2026-03-05_142501_007");
  }
  // In this notation the sign is reversed: JST-9 is nine hours ahead of UTC, so 14:25:01 becomes
  // 23:25:01.
  LocalZone tokyo("JST-9");
  EXPECT_EQ(backup_stamp(kAt), "2026-03-05_232501_007");
  EXPECT_EQ(backups_folder_for("/data/app/tidemarrow.db"), fs::path("/data/app/backups"));
}

// A missing database is a success with no path, not an error, and the backups folder is not
// created for it.
TEST(Backups, NoFileAtFirstStartMeansNoBackup) {
  TempDir dir;
  auto outcome = backup_on_open(dir / "tidemarrow.db", kBackupKeepCount);
  ASSERT_TRUE(outcome.ok()) << outcome.error_text();
  EXPECT_FALSE(outcome->has_value());
  EXPECT_FALSE(fs::exists(dir / "backups"));
}

TEST(Backups, TheStartupBackupIsAPrivateStandaloneCopyWithEverythingCommitted) {
  TempDir dir;
  LocalZone utc("UTC0");
  // The database stays open during the backup, so the committed row may still sit in the
  // write-ahead log alone. Copying just the main file could miss it.
  auto state = live_database(dir / "tidemarrow.db");
  auto outcome = backup_on_open(dir / "tidemarrow.db", kBackupKeepCount, kAt);
  ASSERT_TRUE(outcome.ok()) << outcome.error_text();
  ASSERT_TRUE(outcome->has_value());
  EXPECT_EQ(**outcome, dir / "backups" / "tidemarrow_2026-03-05_142501_007.db");
  EXPECT_EQ(names_in(dir / "backups"), (std::set<std::string>{"tidemarrow_2026-03-05_142501_007.db"}));
  // Folder and file are open to their owner alone, since the copy holds everything the database
  // does.
  EXPECT_EQ(file_mode(dir / "backups"), 0700);
  EXPECT_EQ(file_mode(**outcome), 0600);
  EXPECT_EQ(read_value(**outcome, "k"), "committed");
}

TEST(Backups, TheStartupBackupBesideTheStartHoldsTheFileAsItWasWhenItBegan) {
  TempDir dir;
  LocalZone utc("UTC0");
  const fs::path db = dir / "tidemarrow.db";
  {
    auto state = live_database(db);
    // Enough rows that the copy is still at work while the start writes.
    auto held = state->lock();
    // Adds 5000 rows of 64 random bytes each, stored as 128 hex digits. The scope then closes this
    // connection before the backup begins.
    ASSERT_TRUE(held->execute_batch("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                                    "INSERT INTO meta (key, value) SELECT 'row-' || i, hex(randomblob(64)) FROM n")
                    .ok());
  }
  // begin() must have fixed its view of the database by the time it returns, because the writes
  // below follow at once and must not reach the copy.
  std::unique_ptr<StartupBackup> backup = StartupBackup::begin(db, kBackupKeepCount, kAt);
  {
    // The start's own writes, on the working connection, while the copy runs.
    auto state = DbState::open(db);
    ASSERT_TRUE(state.ok()) << state.error_text();
    auto held = (*state)->lock();
    ASSERT_TRUE(held->execute("UPDATE meta SET value = 'changed at start' WHERE key = 'k'").ok());
    // Deleting the added rows makes a late snapshot visible: row-5000 would be missing from the
    // copy.
    ASSERT_TRUE(held->execute("DELETE FROM meta WHERE key LIKE 'row-%'").ok());
  }
  // Waits for the copy to end and hands over its result. The backup file is not read before this.
  auto outcome = backup->finish();
  ASSERT_TRUE(outcome.ok()) << outcome.error_text();
  ASSERT_TRUE(outcome->has_value());
  EXPECT_EQ(**outcome, dir / "backups" / "tidemarrow_2026-03-05_142501_007.db");
  EXPECT_EQ(file_mode(**outcome), 0600);
  EXPECT_EQ(read_value(**outcome, "k"), "committed");
  // A missing row would give an error text in place of the 128 digits.
  EXPECT_EQ(read_value(**outcome, "row-5000").size(), 128u);
  EXPECT_EQ(read_value(db, "k"), "changed at start");
}

TEST(Backups, AStartupBackupOfAFileOutsideTheWriteAheadLogIsCompleteBeforeTheStartGoesOn) {
  TempDir dir;
  LocalZone utc("UTC0");
  const fs::path db = dir / "tidemarrow.db";
  {
    auto conn = Connection::open(db, OpenMode::ReadWrite);
    ASSERT_TRUE(conn.ok());
    // With a rollback journal a reader and a writer block each other, and switching to the
    // write-ahead log needs the file to itself. A copy still running would therefore get in the
    // way of the start.
    ASSERT_TRUE(conn->execute_batch("PRAGMA journal_mode = DELETE; CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);"
                                    "INSERT INTO meta VALUES ('k', 'committed');")
                    .ok());
  }
  std::unique_ptr<StartupBackup> backup = StartupBackup::begin(db, kBackupKeepCount, kAt);
  const fs::path written = dir / "backups" / "tidemarrow_2026-03-05_142501_007.db";
  // Read before finish() is called, which shows that begin() had already completed the copy for
  // this kind of file.
  EXPECT_EQ(read_value(written, "k"), "committed");
  // The working connection opens (and turns the log on) without waiting.
  auto state = DbState::open(db);
  ASSERT_TRUE(state.ok()) << state.error_text();
  ASSERT_TRUE((*state)->lock()->execute("UPDATE meta SET value = 'changed' WHERE key = 'k'").ok());
  auto outcome = backup->finish();
  ASSERT_TRUE(outcome.ok()) << outcome.error_text();
  EXPECT_EQ(*outcome, std::optional<fs::path>(written));
  // The later update went to the working database; the finished copy keeps the old value.
  EXPECT_EQ(read_value(written, "k"), "committed");
}

// Both outcomes arrive through finish(): begin() returns a usable object even when there is no
// file or the file cannot be read as a database.
TEST(Backups, AStartupBackupBesideTheStartOfAFirstStartOrOfAnUnreadableFile) {
  TempDir dir;
  auto none = StartupBackup::begin(dir / "tidemarrow.db", kBackupKeepCount)->finish();
  ASSERT_TRUE(none.ok()) << none.error_text();
  EXPECT_FALSE(none->has_value());
  EXPECT_FALSE(fs::exists(dir / "backups"));

  write_file(dir / "tidemarrow.db", "not a database, but long enough to be read as one");
  auto failed = StartupBackup::begin(dir / "tidemarrow.db", kBackupKeepCount)->finish();
  EXPECT_FALSE(failed.ok());
}

TEST(Backups, TwoBackupsInTheSameMillisecondGetNumberedNames) {
  TempDir dir;
  LocalZone utc("UTC0");
  auto state = live_database(dir / "tidemarrow.db");
  auto held = state->lock();
  // The three calls share one instant, so the stamp alone would give one name three times. The
  // first keeps the plain name, and the next ones get _1 and _2 without overwriting it.
  auto first = write_backup(held.conn(), dir / "backups", kBackupKeepCount, kAt);
  auto second = write_backup(held.conn(), dir / "backups", kBackupKeepCount, kAt);
  auto third = write_backup(held.conn(), dir / "backups", kBackupKeepCount, kAt);
  ASSERT_TRUE(first.ok() && second.ok() && third.ok());
  EXPECT_EQ(second->filename(), "tidemarrow_2026-03-05_142501_007_1.db");
  EXPECT_EQ(third->filename(), "tidemarrow_2026-03-05_142501_007_2.db");
  EXPECT_EQ(read_value(*second, "k"), "committed");
}

// 25 old backups and the new one make 26, so the two oldest, February 1st and 2nd, go. The text
// file and the zip are not backups, neither count towards the 24 nor are removed, and leave 26
// names in all.
TEST(Backups, PruningKeepsTheNewest24AndTouchesNoOtherFile) {
  TempDir dir;
  LocalZone utc("UTC0");
  auto state = live_database(dir / "tidemarrow.db");
  const fs::path folder = dir / "backups";
  fs::create_directory(folder);
  write_old_backups(folder, 25);
  write_file(folder / "notes.txt", "keep");
  write_file(folder / "tidemarrow_x.zip", "keep");
  auto held = state->lock();
  ASSERT_TRUE(write_backup(held.conn(), folder, kBackupKeepCount, kAt).ok());
  const auto names = names_in(folder);
  EXPECT_EQ(names.size(), 24u + 2u);
  EXPECT_FALSE(names.contains("tidemarrow_2026-02-01_120000_000.db"));
  EXPECT_FALSE(names.contains("tidemarrow_2026-02-02_120000_000.db"));
  EXPECT_TRUE(names.contains("tidemarrow_2026-02-03_120000_000.db"));
  EXPECT_TRUE(names.contains("tidemarrow_2026-03-05_142501_007.db"));
  EXPECT_TRUE(names.contains("notes.txt"));
  EXPECT_TRUE(names.contains("tidemarrow_x.zip"));
}

TEST(Backups, PruningLeavesFoldersAndLinksNamedLikeABackup) {
  TempDir dir;
  LocalZone utc("UTC0");
  auto state = live_database(dir / "tidemarrow.db");
  const fs::path folder = dir / "backups";
  fs::create_directory(folder);
  write_old_backups(folder, 24);
  // Older by name than every backup, so they would be the first to go.
  fs::create_directory(folder / "tidemarrow_2020-01-01_000000_000.db");
  write_file(dir / "elsewhere.db", "not a backup");
  fs::create_symlink(dir / "elsewhere.db", folder / "tidemarrow_2019-01-01_000000_000.db");
  auto held = state->lock();
  ASSERT_TRUE(write_backup(held.conn(), folder, kBackupKeepCount, kAt).ok());
  const auto names = names_in(folder);
  EXPECT_TRUE(fs::is_directory(folder / "tidemarrow_2020-01-01_000000_000.db"));
  // is_symlink looks at the link itself, so this fails if the link was removed, even though its
  // target still exists.
  EXPECT_TRUE(fs::is_symlink(folder / "tidemarrow_2019-01-01_000000_000.db"));
  // 25 backups, 24 kept: only the oldest real one goes.
  EXPECT_FALSE(names.contains("tidemarrow_2026-02-01_120000_000.db"));
  EXPECT_TRUE(names.contains("tidemarrow_2026-02-02_120000_000.db"));
  // 24 backups plus the folder and the link. Had those two counted as backups, more real ones
  // would have been removed.
  EXPECT_EQ(names.size(), 24u + 2u);
}

TEST(Backups, LegacyBackupsCountTooAndGoFirst) {
  TempDir dir;
  LocalZone utc("UTC0");
  auto state = live_database(dir / "tidemarrow.db");
  const fs::path folder = dir / "backups";
  fs::create_directory(folder);
  // 23 old backups, two legacy ones and the new one make 26. "q" sorts before "t", so any legacy
  // copy counts as older than any current one, whatever their dates.
  write_old_backups(folder, 23);
  write_file(folder / "quenvoral_2024-01-01_000000_000.db", "legacy");
  write_file(folder / "quenvoral_2024-01-02_000000_000.db", "legacy");
  auto held = state->lock();
  ASSERT_TRUE(write_backup(held.conn(), folder, kBackupKeepCount, kAt).ok());
  const auto names = names_in(folder);
  // 26 backups, 24 kept: in byte order the legacy copies come first and go.
  EXPECT_EQ(names.size(), 24u);
  EXPECT_FALSE(names.contains("quenvoral_2024-01-01_000000_000.db"));
  EXPECT_FALSE(names.contains("quenvoral_2024-01-02_000000_000.db"));
  EXPECT_TRUE(names.contains("tidemarrow_2026-02-01_120000_000.db"));
}

// With 24 legacy copies a new backup must survive its own write.
TEST(Backups, ANewBackupSurvivesAFullFolderOfLegacyCopies) {
  TempDir dir;
  LocalZone utc("UTC0");
  auto state = live_database(dir / "tidemarrow.db");
  const fs::path folder = dir / "backups";
  fs::create_directory(folder);
  // 24 legacy copies already fill the limit, so the new backup is the 25th and one file has to go.
  // Its name sorts last, so the oldest legacy copy goes instead.
  for (int day = 1; day <= 24; ++day) {
    char name[64];
    std::snprintf(name, sizeof name, "quenvoral_2024-01-%02d_000000_000.db", day);
    write_file(folder / name, "legacy");
  }
  auto held = state->lock();
  auto written = write_backup(held.conn(), folder, kBackupKeepCount, kAt);
  ASSERT_TRUE(written.ok()) << written.error_text();
  const auto names = names_in(folder);
  EXPECT_EQ(names.size(), 24u);
  EXPECT_TRUE(names.contains(written->filename().string()));
  EXPECT_FALSE(names.contains("quenvoral_2024-01-01_000000_000.db"));
}

TEST(Backups, AFolderThatCannotBeMadeFailsWithTheSystemText) {
  TempDir dir;
  auto state = live_database(dir / "tidemarrow.db");
  write_file(dir / "backups", "a file where the folder should be");
  // Drops the working connection first, so the backup opens the database by itself, as it does at
  // startup. The expected text is the system's own, without a path or prefix.
  state.reset();
  EXPECT_EQ(backup_on_open(dir / "tidemarrow.db", kBackupKeepCount).error_text(), "Not a directory");
}

TEST(Backups, TheHourlyRoundLogsUnderTheLockAndPrintsAFailure) {
  TempDir dir;
  auto state = live_database(dir / "tidemarrow.db");
  std::vector<std::string> logged;
  // Collects the texts so the test can tell a silent round from one that reported something.
  auto log = [&](std::string_view text) {
    // The lock is still held while logging: nobody else could take it now.
    logged.emplace_back(text);
  };
  // No instant is passed, so the name depends on the real clock and just the folder is checked. A
  // successful round logs nothing.
  auto written = hourly_backup_round(*state, log);
  ASSERT_TRUE(written.ok()) << written.error_text();
  EXPECT_TRUE(logged.empty());
  EXPECT_EQ(written->parent_path(), dir / "backups");

  // The first round created the folder, so it has to go before a plain file can take its name and
  // make the next round fail.
  fs::remove_all(dir / "backups");
  write_file(dir / "backups", "not a folder");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(hourly_backup_round(*state, log).ok());
  // The printed line carries a prefix and a newline, while the log receives the bare error text.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "hourly backup failed: Not a directory\n");
  EXPECT_EQ(logged, (std::vector<std::string>{"Not a directory"}));
}

}  // namespace
}  // namespace tidemarrow::db
