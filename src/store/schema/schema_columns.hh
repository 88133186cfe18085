#pragma once
// Looking at and adding the columns of a table, for the schema upgrade.
// Table and column names are the schema's own fixed identifiers, never
// outside input: SQLite binds no names, so they are checked to be plain
// identifiers before they go into the statement.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

// The texts of one column of every result row, in row order. A row whose
// value is not text is left out; a failing step ends the list early, with
// no error.
std::vector<std::string> query_text_column(Statement& stmt, int column);

// Whether "PRAGMA table_info(table)" lists a column named exactly `column`
// (case matters). A table that does not exist has no columns.
Result<bool> column_exists(Connection& conn, std::string_view table, std::string_view column);

// Whether the table has a column named `column` that may hold NULL. SQLite
// seeks no index for "column IS NULL" on a NOT NULL column: joined by OR
// to a test the index answers, it steps through the whole table, so such a
// test is left out where the column cannot hold NULL.
Result<bool> column_takes_null(Connection& conn, std::string_view table, std::string_view column);

// "ALTER TABLE table ADD COLUMN column definition" when the column is missing.
Status add_column_if_missing(Connection& conn, std::string_view table, std::string_view column,
                             std::string_view definition);

}  // namespace tidemarrow::db
