/*
 * Checks the error log from text to file: cleaning a message, formatting an entry, appending it,
 * rotating a full file and the single log shared by the process. The text tests need no disk,
 * while the file tests each work in a folder of their own. Most use a fixed clock, passed in as a
 * function, so whole entries can be compared. The process log uses its own clock, so there only
 * the text after the timestamp is compared.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/error_log.hh"

namespace tidemarrow {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

// 2025-01-31 09:05:07 UTC, with a fraction that must not show.
system_clock::time_point fixed_now() {
  return system_clock::time_point(std::chrono::milliseconds(1'738'314'307'250));
}

using testing::read_file;

class ErrorLogFiles : public ::testing::Test {
 protected:
  ErrorLogFiles() {
    // The process id and test name keep test programs running side by side out of each other's
    // folders.
    folder_ = fs::temp_directory_path() /
              ("tidemarrow-errlog-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run with the same process id would otherwise bring old log files
    // into this test.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  ~ErrorLogFiles() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST(ErrorLogText, CutsToEightThousandCharactersThenMarksLineBreaks) {
  EXPECT_EQ(clean_log_text(std::string(10'000, 'x')), std::string(8'000, 'x'));
  // Characters, not bytes: 8,001 two-byte letters keep 8,000 whole letters.
  std::string accents;
  // The letter takes two bytes, so a cut at 8,000 characters keeps 16,000 bytes; a cut by bytes
  // would keep half the letters.
  for (int i = 0; i < 8'001; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(clean_log_text(accents), accents.substr(0, 16'000));
  // The cut comes first, so a kept line feed still grows the entry.
  EXPECT_EQ(clean_log_text(std::string(7'999, 'x') + "\n\n"), std::string(7'999, 'x') + " \xE2\x8F\x8E ");

  // The carriage return and the line feed are marked separately, each with a space on both sides,
  // which gives the two spaces in the middle.
  EXPECT_EQ(clean_log_text("a\r\nb"), "a \xE2\x8F\x8E  \xE2\x8F\x8E b");
  EXPECT_EQ(clean_log_text("line\nnext"), "line \xE2\x8F\x8E next");
  EXPECT_EQ(clean_log_text(""), "");
}

TEST(ErrorLogText, EntriesCarryTheUtcSecondAndTheTag) {
  EXPECT_EQ(format_log_entry(fixed_now(), "db", "Person not found"), "2025-01-31 09:05:07 [db] Person not found\n");
  EXPECT_EQ(format_log_entry(fixed_now(), "ui", ""), "2025-01-31 09:05:07 [ui] \n");

  // The rows cover the epoch, a leap day in a century year, the last second of a four-digit year
  // and a second before the epoch, where rounding towards zero would go wrong.
  const struct {
    std::int64_t seconds;
    const char* text;
  } times[] = {
      {0, "1970-01-01 00:00:00"},
      {951'782'400, "2000-02-29 00:00:00"},
      {253'402'300'799, "9999-12-31 23:59:59"},
      {-1, "1969-12-31 23:59:59"},
  };
  for (const auto& t : times) {
    // The formatter's text is read by length, so the buffer needs no room for a terminator.
    char out[kLogTimeLength];
    format_log_time(t.seconds, out);
    EXPECT_EQ(std::string(out, kLogTimeLength), t.text) << t.seconds;
  }
}

TEST_F(ErrorLogFiles, AppendsOneLinePerEntryInAPrivateFile) {
  ErrorLog log(folder_ / "errors.log", fixed_now);
  log.append("db", "first");
  log.append("db", "two\nlines");
  EXPECT_EQ(read_file(folder_ / "errors.log"),
            "2025-01-31 09:05:07 [db] first\n2025-01-31 09:05:07 [db] two \xE2\x8F\x8E lines\n");
  struct stat st {};
  ASSERT_EQ(::stat((folder_ / "errors.log").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ErrorLogFiles, RotatesOnlyAFileLargerThanTwoMebibytes) {
  const fs::path path = folder_ / "errors.log";
  const fs::path old = folder_ / "errors.old.log";
  ErrorLog log(path, fixed_now);
  const std::string entry = "2025-01-31 09:05:07 [db] next\n";

  // The temporary stream closes at the end of this statement, so all the bytes are on disk before
  // the append looks at the size.
  std::ofstream(path, std::ios::binary) << std::string(kErrorLogRotateBytes, 'a');
  log.append("db", "next");
  EXPECT_FALSE(fs::exists(old));
  // Size is checked before writing, so a file exactly at the limit still takes one more entry and
  // ends 30 bytes over it.
  EXPECT_EQ(fs::file_size(path), kErrorLogRotateBytes + entry.size());

  // Now past the limit: the next entry starts a new file, replacing the old one.
  std::ofstream(old, std::ios::binary) << "older";
  log.append("db", "next");
  EXPECT_EQ(read_file(path), entry);
  EXPECT_EQ(fs::file_size(old), kErrorLogRotateBytes + entry.size());
}

TEST_F(ErrorLogFiles, AnUnwritableLogIsSilentlySkipped) {
  ErrorLog log(folder_ / "missing-folder" / "errors.log", fixed_now);
  log.append("db", "nowhere");  // no throw, no file
  EXPECT_FALSE(fs::exists(folder_ / "missing-folder"));
}

TEST_F(ErrorLogFiles, TheProcessLogWritesNothingBeforeItsPathIsSet) {
  // This holds only while nothing earlier in the same process has set the path.
  EXPECT_EQ(process_error_log(), nullptr);
  log_error("db", "too early");
  EXPECT_FALSE(fs::exists(folder_ / "errors.log"));

  // The argument is the database's path; the log goes beside it as errors.log.
  set_error_log_path(folder_ / "tidemarrow.db");
  set_error_log_path(folder_ / "elsewhere" / "tidemarrow.db");  // the first path stays
  ASSERT_NE(process_error_log(), nullptr);
  EXPECT_EQ(process_error_log()->path(), folder_ / "errors.log");
  log_error("ui", "from the page");
  const std::string text = read_file(folder_ / "errors.log");
  // The timestamp comes from the real clock, so it is checked by its length of 19 alone.
  EXPECT_EQ(text.size(), 19 + std::string(" [ui] from the page\n").size());
  EXPECT_EQ(text.substr(19), " [ui] from the page\n");
}

}  // namespace
}  // namespace tidemarrow
