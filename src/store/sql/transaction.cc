#include "store/sql/transaction.hh"

#include <string_view>
#include <utility>

namespace tidemarrow::db {

namespace {
// Savepoints of one name stack: each statement names the innermost.
constexpr std::string_view kOpenSavepoint = "SAVEPOINT nested_write";
constexpr std::string_view kKeepSavepoint = "RELEASE nested_write";
constexpr std::string_view kUndoSavepoint = "ROLLBACK TO nested_write; RELEASE nested_write";
}  // namespace

Result<Transaction> Transaction::begin(Connection& conn) {
  TRY(conn.execute_batch("BEGIN DEFERRED"));
  return Transaction(conn, false);
}

Result<Transaction> Transaction::begin_or_nest(Connection& conn) {
  if (!conn.in_transaction()) return begin(conn);
  TRY(conn.execute_batch(kOpenSavepoint));
  return Transaction(conn, true);
}

Transaction::Transaction(Transaction&& other) noexcept
    : conn_(std::exchange(other.conn_, nullptr)), nested_(other.nested_), committed_(other.committed_) {}

Transaction::~Transaction() {
  // SQLite may already have ended the transaction itself after some errors;
  // only an open one is rolled back.
  if (conn_ == nullptr || committed_ || !conn_->in_transaction()) return;
  (void)conn_->execute_batch(nested_ ? kUndoSavepoint : std::string_view("ROLLBACK"));
  // A whole rollback reaches the calendar through its hook; a savepoint's
  // does not.
  conn_->calendar_inputs_may_have_changed();
}

Status Transaction::commit() {
  if (conn_ == nullptr) return make_error("cannot commit - no transaction is active");
  TRY(conn_->execute_batch(nested_ ? kKeepSavepoint : std::string_view("COMMIT")));
  committed_ = true;
  return {};
}

}  // namespace tidemarrow::db
