#pragma once
// Collecting the result rows of a query into a list, under one of two
// policies for a row that cannot be read.

#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.hh"
#include "store/sql/connection.hh"
#include "store/sql/statement.hh"

namespace tidemarrow::db {

enum class RowPolicy {
  // The first row that cannot be read, or a failure while fetching, ends the
  // collection and is its error.
  Stop,
  // A row that cannot be read is dropped and the collection goes on; a
  // failure while fetching ends the list there. Never fails.
  Skip,
};

// Steps through a statement whose parameters are bound, reading each row
// with `read` (a function of the statement returning Result<T>).
template <class Read>
Result<std::vector<ReadValue<Read>>> collect_rows(Statement& stmt, RowPolicy policy, Read read) {
  std::vector<ReadValue<Read>> out;
  for (;;) {
    auto has_row = stmt.step();
    if (!has_row.ok()) {
      if (policy == RowPolicy::Stop) return std::move(has_row).error();
      return out;
    }
    if (!*has_row) return out;
    auto item = read(static_cast<const Statement&>(stmt));
    if (item.ok()) {
      out.push_back(std::move(item).value());
    } else if (policy == RowPolicy::Stop) {
      return std::move(item).error();
    }
  }
}

// Prepares (from the cache) and binds the query, then collects it. Under
// Skip a failure to prepare or bind is still an error.
template <class Read, class... Args>
Result<std::vector<ReadValue<Read>>> query_rows(Connection& conn, std::string_view sql, RowPolicy policy, Read read,
                                                const Args&... args) {
  TRY_ASSIGN(Statement stmt, conn.prepare_cached(sql));
  TRY(stmt.bind_all(args...));
  return collect_rows(stmt, policy, std::move(read));
}

}  // namespace tidemarrow::db
