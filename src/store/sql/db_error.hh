#pragma once
// How a database failure becomes an operation's error text: the database's
// own message, passed up unchanged.

#include <string>
#include <string_view>

#include "base/result.hh"

struct sqlite3;

namespace tidemarrow::db {

// The failure of a query that expects one row and finds none.
inline constexpr std::string_view kQueryReturnedNoRows = "Query returned no rows";

// SQLite's message for the connection's most recent failure ("no such table:
// x", "FOREIGN KEY constraint failed", ...).
std::string db_error_text(sqlite3* db);
// The same as an error value.
Error db_error(sqlite3* db);
// SQLite's generic wording for a result code, for failures that have no
// connection to ask (opening one, for example).
Error db_error_from_code(int code);

}  // namespace tidemarrow::db
