/*
 * Looks up by id whose a stored slot or person row is; a NULL assignee_id comes back as "", so a
 * record without a person stays distinct from an id that is not stored.
 */
#include "store/row_owner.hh"

#include "store/sql/statement.hh"

namespace tidemarrow::db {

Result<std::optional<std::string>> owner_of_slot(Connection& conn, std::string_view slot_id) {
  return conn.query_optional("SELECT COALESCE(assignee_id, '') FROM slots WHERE id = ?1",
                             [](const Statement& row) { return row.text(0); }, slot_id);
}

Result<std::optional<std::string>> owner_of_row(Connection& conn, std::string_view row_id) {
  return conn.query_optional("SELECT COALESCE(assignee_id, '') FROM person_rows WHERE id = ?1",
                             [](const Statement& row) { return row.text(0); }, row_id);
}

}  // namespace tidemarrow::db
