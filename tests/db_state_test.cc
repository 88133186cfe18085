#include "readmodel/db_state.hh"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "store/schema/schema_tables.hh"
#include "store/sql/transaction.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::db {
namespace {

using testing::file_mode;
using testing::TempDir;

std::string pragma_text(Connection& conn, std::string_view pragma) {
  auto value = conn.query_one(pragma, [](const Statement& row) -> Result<std::string> {
    if (auto text = row.text(0); text.ok()) return text;
    TRY_ASSIGN(std::int64_t n, row.integer(0));
    return std::to_string(n);
  });
  return value.ok() ? *value : value.error_text();
}

TEST(DbStateOpen, CreatesMissingFoldersAndAPrivateFileWithWalAndForeignKeys) {
  TempDir dir;
  // Two levels of folders are missing, and both must be made with mode 0700, not just the
  // innermost.
  const auto path = dir / "data" / "nested" / "tidemarrow.db";
  auto state = DbState::open(path);
  ASSERT_TRUE(state.ok()) << state.error_text();
  EXPECT_EQ((*state)->path(), path);
  EXPECT_EQ(file_mode(dir / "data"), 0700);
  EXPECT_EQ(file_mode(dir / "data" / "nested"), 0700);
  EXPECT_EQ(file_mode(path), 0600);

  auto held = (*state)->lock();
  EXPECT_EQ(pragma_text(held.conn(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(pragma_text(held.conn(), "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(pragma_text(held.conn(), "PRAGMA busy_timeout"), "5000");
  // The schema and a row are written first, so that the WAL companions exist when their modes are
  // read below.
  ASSERT_TRUE(create_current_schema(held.conn()).ok());
  ASSERT_TRUE(held->execute("INSERT INTO meta (key, value) VALUES ('k', 'v')").ok());
  // The companions of the WAL journal copy the database file's mode.
  EXPECT_EQ(file_mode(path.string() + "-wal"), 0600);
  EXPECT_EQ(file_mode(path.string() + "-shm"), 0600);
  // Foreign keys are enforced on the working connection.
  EXPECT_EQ(held->execute("INSERT INTO slots (id, assignee_id, sort_order, status, title, duration_ms, start_at, "
                          "end_at) VALUES ('s', 'nobody', 0, 'pending', 't', 0, '', '')")
                .error_text(),
            "FOREIGN KEY constraint failed");
}

// The private modes are for what open creates itself. A folder at 0750 and a file at 0640 were
// there before and must keep their group access.
TEST(DbStateOpen, LeavesAnExistingFolderAndFileAsTheyAre) {
  TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec);
  testing::write_file(dir / "tidemarrow.db", "");
  std::filesystem::permissions(dir / "tidemarrow.db", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_write |
                                                          std::filesystem::perms::group_read);
  ASSERT_TRUE(DbState::open(dir / "tidemarrow.db").ok());
  EXPECT_EQ(file_mode(dir.path()), 0750);
  EXPECT_EQ(file_mode(dir / "tidemarrow.db"), 0640);
}

TEST(DbStateOpen, FailsWithTheSystemTextWhenTheFolderCannotBeMade) {
  TempDir dir;
  // A plain file stands where the folder is needed, so creating the path fails, and the system's
  // own message must come through unchanged.
  testing::write_file(dir / "data", "a file, not a folder");
  EXPECT_EQ(DbState::open(dir / "data" / "tidemarrow.db").error_text(), "Not a directory");
}

class DbStateLockTest : public ::testing::Test {
 protected:
  // The guard taken here ends with this function, so the lock is free again when the test body
  // asks for it.
  void SetUp() override {
    auto opened = DbState::open(dir_ / "tidemarrow.db");
    ASSERT_TRUE(opened.ok());
    state_ = *opened;
    auto held = state_->lock();
    ASSERT_TRUE(create_current_schema(held.conn()).ok());
  }
  // Takes the lock itself, so it is called at a point where the test holds no guard of its own.
  std::int64_t meta_rows() {
    auto held = state_->lock();
    return *held->query_one("SELECT COUNT(*) FROM meta", [](const Statement& r) { return r.integer(0); });
  }

  // Members are destroyed in reverse order, so the state lets go of the database before the
  // temporary folder is removed.
  TempDir dir_;
  std::shared_ptr<DbState> state_;
};

// Unwinding destroys the transaction before the guard, so the transaction ends while the lock is
// still held. The row it inserted must be gone afterwards.
TEST_F(DbStateLockTest, AHolderThatThrowsDoesNotLockTheOthersOut) {
  EXPECT_THROW(
      {
        auto held = state_->lock();
        auto tx = Transaction::begin(held.conn());
        (void)held->execute("INSERT INTO meta (key, value) VALUES ('half', '1')");
        throw std::runtime_error("fault while holding the lock");
      },
      std::runtime_error);
  EXPECT_EQ(meta_rows(), 0);
  auto held = state_->lock();
  auto tx = Transaction::begin(held.conn());
  // SQLite refuses to begin a transaction inside another one, so success here also shows that none
  // was left open.
  ASSERT_TRUE(tx.ok()) << tx.error_text();
}

TEST_F(DbStateLockTest, ATransactionLeftOpenByAnEarlierHolderIsRolledBack) {
  {
    auto held = state_->lock();
    // The transaction is begun by a plain statement, so no Transaction object ends it when the
    // scope closes, and it would pass to the next holder along with the connection.
    ASSERT_TRUE(held->execute_batch("BEGIN").ok());
    ASSERT_TRUE(held->execute("INSERT INTO meta (key, value) VALUES ('stray', '1')").ok());
  }
  auto held = state_->lock();
  EXPECT_FALSE(held->in_transaction());
  auto tx = Transaction::begin(held.conn());
  ASSERT_TRUE(tx.ok()) << tx.error_text();
  EXPECT_EQ(*held->query_one("SELECT COUNT(*) FROM meta", [](const Statement& r) { return r.integer(0); }), 0);
}

// Four threads add 1 to a stored number 25 times each. If two of them read the same value, one
// addition would be lost and the end would fall short of 100.
TEST_F(DbStateLockTest, OperationsFromSeveralThreadsRunOneAtATime) {
  // The guard is a temporary that goes at the end of this statement, before the threads start.
  ASSERT_TRUE(state_->lock()->execute("INSERT INTO meta (key, value) VALUES ('n', '0')").ok());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < 25; ++i) {
        // The guard comes before the transaction and outlives it, so reading, writing and
        // committing happen under one hold of the lock.
        auto held = state_->lock();
        auto tx = Transaction::begin(held.conn());
        ASSERT_TRUE(tx.ok());
        auto n =
            held->query_one("SELECT value FROM meta WHERE key = 'n'", [](const Statement& r) { return r.text(0); });
        ASSERT_TRUE(n.ok());
        ASSERT_TRUE(
            held->execute("UPDATE meta SET value = ?1 WHERE key = 'n'", std::to_string(std::stoi(*n) + 1)).ok());
        ASSERT_TRUE(commit_transaction(*tx).ok());
      }
    });
  }
  // The threads are joined before the lock is taken again; holding it while waiting for them would
  // leave both sides stuck.
  for (auto& thread : threads) thread.join();
  auto held = state_->lock();
  EXPECT_EQ(*held->query_one("SELECT value FROM meta WHERE key = 'n'", [](const Statement& r) { return r.text(0); }),
            "100");
}

}  // namespace
}  // namespace tidemarrow::db
