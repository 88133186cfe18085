#pragma once
// The one transaction type: begun with "BEGIN DEFERRED", rolled back when it
// is released without a successful commit (an early return with an error,
// an exception, or a failed "COMMIT" alike). A step that may also run as
// part of a larger change nests instead: inside an open transaction it is a
// savepoint, whose writes become the outer transaction's on commit and are
// undone alone when it is released uncommitted.

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

class Transaction {
 public:
  static Result<Transaction> begin(Connection& conn);
  // begin() when no transaction is open; a savepoint of the open one
  // otherwise.
  static Result<Transaction> begin_or_nest(Connection& conn);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // Ends the transaction with "COMMIT". On failure the transaction is still
  // rolled back when released, and the error is the database's.
  Status commit();
  bool committed() const { return committed_; }

 private:
  Transaction(Connection& conn, bool nested) : conn_(&conn), nested_(nested) {}

  Connection* conn_;
  bool nested_ = false;
  bool committed_ = false;
};

// The named form the operations use.
inline Status commit_transaction(Transaction& tx) { return tx.commit(); }

// Runs `write` inside the caller's open transaction, or else inside one of
// its own: what it reads is then still what the file holds when it writes.
template <class Write>
Status write_as_one(Connection& conn, Write&& write) {
  if (conn.in_transaction()) return write();
  TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  TRY(write());
  return commit_transaction(tx);
}

}  // namespace tidemarrow::db
