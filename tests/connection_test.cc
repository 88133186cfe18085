/*
 * Exercises the SQLite wrapper: binding and reading values, error texts, single-row queries,
 * statement caching and open modes. Most tests share a fixture that opens a new database file in
 * its own temporary folder and creates one small table. Values go in as bound parameters or
 * literal SQL, a prepared statement is stepped row by row, and columns are then read from the
 * current row. Failures come back as results whose text the tests compare word for word.
 */
#include "store/sql/connection.hh"

#include <gtest/gtest.h>

#include "support/temp_dir.hh"

namespace tidemarrow::db {
namespace {

using testing::TempDir;

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Connection::open(dir_ / "c.db", OpenMode::ReadWrite);
    ASSERT_TRUE(opened.ok()) << opened.error_text();
    conn_.emplace(std::move(opened).value());
    // Column x has no declared type, so SQLite converts nothing stored in it: '7' stays text
    // there, while an INTEGER column would turn it into the number 7. The storage class test
    // depends on this.
    ASSERT_TRUE(conn_->execute_batch("CREATE TABLE t (k TEXT PRIMARY KEY, n INTEGER, x)").ok());
  }
  // Valid only once SetUp has filled conn_; if an ASSERT in SetUp fails, GoogleTest doesn't run
  // the test body.
  Connection& conn() { return *conn_; }

  // Declared before the connection, so it is destroyed after it and the database is closed before
  // its folder object goes away.
  TempDir dir_;
  std::optional<Connection> conn_;
};

TEST_F(ConnectionTest, BoundValuesRoundTripExactlyIncludingQuotesAndNul) {
  // The explicit length of 27 keeps the text whole: 22 bytes, the NUL and "tail". Built from the
  // literal alone, the string would stop at the NUL. The number inserted with it is -(2^53 + 1),
  // which a double can't hold, so a detour through floating point would change it.
  const std::string tricky = std::string("it's; DROP TABLE t; --\0tail", 27);
  ASSERT_TRUE(
      conn().execute("INSERT INTO t (k, n) VALUES (?1, ?2)", tricky, std::int64_t{-9'007'199'254'740'993}).ok());
  auto stmt = conn().prepare("SELECT k, n FROM t");
  ASSERT_TRUE(stmt.ok());
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(*stmt->text(0), tricky);
  EXPECT_EQ(*stmt->integer("n"), -9'007'199'254'740'993);
  EXPECT_FALSE(*stmt->step());
}

// A read is judged by the class of the stored value, with no conversion between classes. Even '7'
// is refused as an integer, though it looks like one.
TEST_F(ConnectionTest, ReadsFollowTheStorageClassRule) {
  ASSERT_TRUE(
      conn().execute_batch("INSERT INTO t VALUES ('a', 5, NULL), ('b', 1, 1.5), ('c', 2, x'00'), ('d', 3, '7')").ok());
  auto stmt = conn().prepare("SELECT k, n, x FROM t ORDER BY k");
  ASSERT_TRUE(stmt.ok());
  struct Case {
    const char* key;
    // Null where the text read is expected to succeed.
    const char* text_error;
    const char* integer_error;
  };
  const Case cases[] = {
      {"a", "Invalid column type Null at index: 2, name: x", "Invalid column type Null at index: 2, name: x"},
      {"b", "Invalid column type Real at index: 2, name: x", "Invalid column type Real at index: 2, name: x"},
      {"c", "Invalid column type Blob at index: 2, name: x", "Invalid column type Blob at index: 2, name: x"},
      {"d", nullptr, "Invalid column type Text at index: 2, name: x"},
  };
  // Each round takes one step, so the cases must stay in the order of ORDER BY k.
  for (const Case& c : cases) {
    ASSERT_TRUE(*stmt->step());
    EXPECT_EQ(*stmt->text(0), c.key);
    auto as_text = stmt->text(2);
    if (c.text_error == nullptr) {
      EXPECT_EQ(*as_text, "7");
    } else {
      EXPECT_EQ(as_text.error_text(), c.text_error) << c.key;
    }
    EXPECT_EQ(stmt->integer(2).error_text(), c.integer_error) << c.key;
    // An integer column holds an integer, which is not text.
    EXPECT_EQ(stmt->text(1).error_text(), "Invalid column type Integer at index: 1, name: n");
  }
  EXPECT_EQ(stmt->text("missing").error_text(), "Invalid column name: missing");
}

TEST_F(ConnectionTest, FailuresCarryTheDatabaseMessage) {
  EXPECT_EQ(conn().execute_batch("SELECT * FROM nope").error_text(), "no such table: nope");
  EXPECT_EQ(conn().prepare("SELEC 1").error_text(), "near \"SELEC\": syntax error");
  // The first insert succeeds and occupies the key; the second breaks the primary key, which
  // SQLite reports as a UNIQUE failure.
  ASSERT_TRUE(conn().execute("INSERT INTO t (k) VALUES (?1)", "a").ok());
  EXPECT_EQ(conn().execute("INSERT INTO t (k) VALUES (?1)", "a").error_text(), "UNIQUE constraint failed: t.k");
}

TEST_F(ConnectionTest, QueryOneWithoutARowFailsWithTheNoRowsText) {
  // Turns the current row into a value. The table is empty, so no row reaches it: query_one treats
  // that as an error, query_optional as a success holding nothing.
  auto read = [](const Statement& row) { return row.text(0); };
  auto one = conn().query_one("SELECT k FROM t WHERE k = ?1", read, "none");
  EXPECT_EQ(one.error_text(), "Query returned no rows");
  auto optional = conn().query_optional("SELECT k FROM t WHERE k = ?1", read, "none");
  ASSERT_TRUE(optional.ok());
  EXPECT_FALSE(optional->has_value());
}

TEST_F(ConnectionTest, CachedStatementsAreReusedCleanAndNeverShared) {
  const std::string_view sql = "SELECT ?1";
  // Kept only to compare addresses after the first use has ended; the test doesn't own the
  // statement behind it.
  sqlite3_stmt* handle = nullptr;
  {
    // The block ends while this statement still stands on a row with its parameter bound. Its next
    // use must find it reset and its bindings cleared, and in SQLite a reset alone keeps the
    // bindings.
    auto first = conn().prepare_cached(sql);
    ASSERT_TRUE(first.ok());
    handle = first->handle();
    ASSERT_TRUE(first->bind_all("left over").ok());
    ASSERT_TRUE(*first->step());
  }
  {
    auto again = conn().prepare_cached(sql);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->handle(), handle);
    // The earlier binding is gone: an unbound parameter reads as NULL.
    ASSERT_TRUE(*again->step());
    EXPECT_TRUE(again->is_null(0));
    // While one use is open, a second one gets its own statement.
    auto second = conn().prepare_cached(sql);
    ASSERT_TRUE(second.ok());
    // Two open uses on one handle would move each other's row and overwrite each other's bindings.
    EXPECT_NE(second->handle(), handle);
  }
}

// A read-only open must not create the file, so a mistyped path gives an error rather than a new
// empty database.
TEST(ConnectionOpen, ReadOnlyOnAMissingFileFailsAndCreatesNothing) {
  TempDir dir;
  auto opened = Connection::open(dir / "missing.db", OpenMode::ReadOnly);
  EXPECT_EQ(opened.error_text(), "unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
}

}  // namespace
}  // namespace tidemarrow::db
