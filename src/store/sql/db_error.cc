/*
 * Turns SQLite failures into error values, taking the words from the connection, or from a result
 * code without one.
 */
#include "store/sql/db_error.hh"

#include <sqlite3.h>

namespace tidemarrow::db {

std::string db_error_text(sqlite3* db) {
  if (db == nullptr) return sqlite3_errstr(SQLITE_MISUSE);
  return sqlite3_errmsg(db);
}

Error db_error(sqlite3* db) { return make_error(db_error_text(db)); }

Error db_error_from_code(int code) { return make_error(sqlite3_errstr(code)); }

}  // namespace tidemarrow::db
