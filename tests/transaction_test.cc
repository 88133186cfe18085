#include "store/sql/transaction.hh"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/db_fixture.hh"

namespace tidemarrow::db {
namespace {

using testing::TestDatabase;

std::int64_t count_meta(Connection& conn) {
  return *conn.query_one("SELECT COUNT(*) FROM meta", [](const Statement& row) { return row.integer(0); });
}

Status write_two_then_fail(Connection& conn, bool fail) {
  TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  TRY(conn.execute("INSERT INTO meta (key, value) VALUES ('a', '1')"));
  TRY(conn.execute("INSERT INTO meta (key, value) VALUES ('b', '1')"));
  if (fail) TRY(conn.execute("INSERT INTO nowhere VALUES (1)"));
  return commit_transaction(tx);
}

TEST(Transaction, AnOperationThatFailsHalfWayLeavesNothingBehind) {
  TestDatabase db;
  EXPECT_EQ(write_two_then_fail(db.conn(), true).error_text(), "no such table: nowhere");
  EXPECT_EQ(count_meta(db.conn()), 0);
  EXPECT_FALSE(db.conn().in_transaction());
  ASSERT_TRUE(write_two_then_fail(db.conn(), false).ok());
  EXPECT_EQ(count_meta(db.conn()), 2);
}

TEST(Transaction, IsRolledBackWhenReleasedUncommittedOrByAnException) {
  TestDatabase db;
  {
    auto tx = Transaction::begin(db.conn());
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(db.conn().execute("INSERT INTO meta (key, value) VALUES ('a', '1')").ok());
  }
  EXPECT_EQ(count_meta(db.conn()), 0);
  EXPECT_THROW(
      {
        auto tx = Transaction::begin(db.conn());
        (void)db.conn().execute("INSERT INTO meta (key, value) VALUES ('a', '1')");
        throw std::runtime_error("fault");
      },
      std::runtime_error);
  EXPECT_EQ(count_meta(db.conn()), 0);
  EXPECT_FALSE(db.conn().in_transaction());
}

TEST(Transaction, AFailedCommitIsRolledBackAndReportsTheDatabaseError) {
  TestDatabase db;
  // A deferred foreign key is only checked at COMMIT, which then fails.
  testing::must(db.conn(),
                "CREATE TABLE parent (id TEXT PRIMARY KEY);"
                "CREATE TABLE child (p TEXT REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
  {
    auto tx = Transaction::begin(db.conn());
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(db.conn().execute("INSERT INTO child VALUES ('ghost')").ok());
    EXPECT_EQ(commit_transaction(*tx).error_text(), "FOREIGN KEY constraint failed");
    EXPECT_FALSE(tx->committed());
  }
  EXPECT_FALSE(db.conn().in_transaction());
  EXPECT_EQ(*db.conn().query_one("SELECT COUNT(*) FROM child", [](const Statement& r) { return r.integer(0); }), 0);
}

TEST(Transaction, CannotBeginInsideAnother) {
  TestDatabase db;
  auto outer = Transaction::begin(db.conn());
  ASSERT_TRUE(outer.ok());
  EXPECT_EQ(Transaction::begin(db.conn()).error_text(), "cannot start a transaction within a transaction");
}

TEST(Transaction, ANestedStepIsPartOfTheOpenOneAndUndoesOnlyItsOwnWrites) {
  TestDatabase db;
  Connection& conn = db.conn();
  const auto insert = [&](const char* key) {
    ASSERT_TRUE(conn.execute("INSERT INTO meta (key, value) VALUES (?1, '1')", std::string(key)).ok());
  };
  {
    auto outer = Transaction::begin(conn);
    ASSERT_TRUE(outer.ok());
    insert("outer");
    {
      auto kept = Transaction::begin_or_nest(conn);
      ASSERT_TRUE(kept.ok()) << kept.error_text();
      insert("kept");
      ASSERT_TRUE(commit_transaction(*kept).ok());
    }
    {
      auto dropped = Transaction::begin_or_nest(conn);
      ASSERT_TRUE(dropped.ok());
      insert("dropped");
    }  // released uncommitted: only its own write goes
    EXPECT_TRUE(conn.in_transaction());
    EXPECT_EQ(count_meta(conn), 2);
  }  // the outer one uncommitted: the nested step's committed write goes with it
  EXPECT_FALSE(conn.in_transaction());
  EXPECT_EQ(count_meta(conn), 0);

  // With no transaction open it is one of its own.
  {
    auto alone = Transaction::begin_or_nest(conn);
    ASSERT_TRUE(alone.ok());
    insert("alone");
    ASSERT_TRUE(commit_transaction(*alone).ok());
  }
  EXPECT_FALSE(conn.in_transaction());
  EXPECT_EQ(count_meta(conn), 1);
}

}  // namespace
}  // namespace tidemarrow::db
