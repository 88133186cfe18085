#include "store/sql/whole_file_cache.hh"

#include <string>

namespace tidemarrow::db {
namespace {

Result<std::int64_t> pragma_integer(Connection& conn, std::string_view pragma) {
  return conn.query_one(pragma, [](const Statement& row) { return row.integer(0); });
}

// The cache_size setting in KiB (a positive setting counts pages).
std::int64_t setting_kib(std::int64_t setting, std::int64_t page_size) {
  return setting < 0 ? -setting : setting * page_size / 1024;
}

}  // namespace

Result<WholeFileCache> WholeFileCache::hold(Connection& conn) {
  TRY_ASSIGN(const std::int64_t usual, pragma_integer(conn, "PRAGMA cache_size"));
  TRY_ASSIGN(const std::int64_t page_size, pragma_integer(conn, "PRAGMA page_size"));
  TRY_ASSIGN(const std::int64_t pages, pragma_integer(conn, "PRAGMA page_count"));
  // A quarter more than the file: the write adds pages, and SQLite's own
  // bookkeeping of each page counts against the size.
  const std::int64_t whole_kib = pages * page_size / 1024 * 5 / 4;
  if (whole_kib > setting_kib(usual, page_size)) {
    TRY(conn.execute_batch("PRAGMA cache_size = -" + std::to_string(whole_kib)));
  }
  return WholeFileCache(conn, usual);
}

WholeFileCache::~WholeFileCache() {
  if (conn_ == nullptr) return;
  // Setting the size cannot fail on an open connection.
  (void)conn_->execute_batch("PRAGMA cache_size = " + std::to_string(usual_));
}

}  // namespace tidemarrow::db
