// The write frame: the operation's checks and writes are one unit under the
// lock; a failure rolls it all back, puts the open holes back, is logged once
// as "db" and is the answer; the answer is made only after the commit.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/error_log.hh"
#include "ops/write_frame.hh"
#include "store/meta.hh"
#include "support/db_fixture.hh"
#include "support/temp_dir.hh"

namespace tidemarrow {
namespace {

std::string log_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::optional<std::string> stored(db::DbState& state, const std::string& key) {
  db::DbState::Lock held = state.lock();
  auto value = db::read_meta_value(held.conn(), key);
  if (!value.ok()) throw std::runtime_error(value.error_text());
  return *value;
}

class WriteFrameTest : public ::testing::Test {
 protected:
  // The process keeps the first log it is given: one folder for all tests.
  WriteFrameTest() {
    static const testing::TempDir* const log_dir = new testing::TempDir;
    set_error_log_path(*log_dir / "tidemarrow.db");
    log_ = process_error_log()->path();
  }

  testing::TestDatabase db_;
  std::filesystem::path log_;
};

TEST_F(WriteFrameTest, AFailedWriteLeavesTheFileAndTheHolesAsTheyWereAndIsLoggedOnce) {
  {
    db::DbState::Lock held = db_.state().lock();
    held.conn().open_holes().add({"h1"});
  }
  bool answered = false;
  const Result<int> done = db::run_write(
      db_.state(),
      [](db::Connection& conn) -> Status {
        TRY(db::write_meta_value(conn, "frame-test", "written"));
        conn.open_holes().add({"h2"});
        return make_error("the second step fails");
      },
      [&](db::Connection&) -> Result<int> {
        answered = true;
        return 1;
      });
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error_text(), "the second step fails");
  EXPECT_FALSE(answered);
  EXPECT_EQ(stored(db_.state(), "frame-test"), std::nullopt);
  {
    db::DbState::Lock held = db_.state().lock();
    EXPECT_FALSE(held.conn().in_transaction());
    EXPECT_EQ(held.conn().open_holes().ids(), std::vector<std::string>{"h1"});
  }
  EXPECT_EQ(count_of(log_text(log_), "[db] the second step fails\n"), 1U) << log_text(log_);
}

TEST_F(WriteFrameTest, TheAnswerIsMadeAfterTheCommitAndAFailedAnswerIsLogged) {
  const Result<std::string> done = db::run_write(
      db_.state(), [](db::Connection& conn) { return db::write_meta_value(conn, "frame-test", "written"); },
      [](db::Connection& conn) -> Result<std::string> {
        if (conn.in_transaction()) return make_error("answered inside the unit");
        TRY_ASSIGN(const std::optional<std::string> value, db::read_meta_value(conn, "frame-test"));
        return value.value_or("");
      });
  ASSERT_TRUE(done.ok()) << done.error_text();
  EXPECT_EQ(*done, "written");

  const Result<int> unanswered = db::run_write(
      db_.state(), [](db::Connection& conn) { return db::write_meta_value(conn, "frame-test", "again"); },
      [](db::Connection&) -> Result<int> { return make_error("the answer fails"); });
  ASSERT_FALSE(unanswered.ok());
  // The write is kept: only the answer failed.
  EXPECT_EQ(stored(db_.state(), "frame-test"), "again");
  EXPECT_EQ(count_of(log_text(log_), "[db] the answer fails\n"), 1U) << log_text(log_);
}

}  // namespace
}  // namespace tidemarrow
