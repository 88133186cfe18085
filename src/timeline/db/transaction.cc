#include "timeline/db/transaction.hh"

#include <utility>

namespace tidemarrow::db {

Result<Transaction> Transaction::begin(Connection& conn) {
  TRY(conn.execute_batch("BEGIN DEFERRED"));
  return Transaction(conn);
}

Transaction::Transaction(Transaction&& other) noexcept
    : conn_(std::exchange(other.conn_, nullptr)), committed_(other.committed_) {}

Transaction::~Transaction() {
  // SQLite may already have ended the transaction itself after some errors;
  // only an open one is rolled back.
  if (conn_ != nullptr && !committed_ && conn_->in_transaction()) {
    (void)conn_->execute_batch("ROLLBACK");
  }
}

Status Transaction::commit() {
  if (conn_ == nullptr) return make_error("cannot commit - no transaction is active");
  TRY(conn_->execute_batch("COMMIT"));
  committed_ = true;
  return {};
}

}  // namespace tidemarrow::db
