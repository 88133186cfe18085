/*
 * Looks up a person's id in the assignees table and reports how many rows the last write changed.
 */
#include "store/people_checks.hh"

#include <sqlite3.h>

#include <optional>
#include <string>

namespace tidemarrow::db {

Status require_person(Connection& conn, std::string_view person_id) {
  TRY_ASSIGN(const std::optional<std::string> found, conn.query_optional(
                                                         "SELECT id FROM assignees WHERE id = ?1",
                                                         [](const Statement& row) { return row.text(0); }, person_id));
  if (!found) return make_error(std::string(kPersonNotFound));
  return {};
}

// Read it right after the write, because the next INSERT, UPDATE or DELETE on this connection
// replaces the count.
std::int64_t changed_rows(Connection& conn) { return sqlite3_changes64(conn.handle()); }

}  // namespace tidemarrow::db
