/*
 * Turns stored slots into Slot values for three lookups: the whole table, one row in its sort
 * order, or a single id.
 */
#include "timeline/db/slot_queries.hh"

#include "timeline/db/row_mapping.hh"

namespace tidemarrow::db {

Result<std::vector<Slot>> all_slots(Connection& conn) {
  // Without ORDER BY SQLite promises no order, so a caller that needs one must sort.
  TRY_ASSIGN(Statement stmt, conn.prepare_cached("SELECT * FROM slots"));
  return collect_slots(stmt);
}

Result<std::vector<Slot>> slots_of_row(Connection& conn, std::string_view row_id) {
  TRY_ASSIGN(Statement stmt, conn.prepare_cached("SELECT * FROM slots WHERE row_id = ?1 ORDER BY sort_order"));
  TRY(stmt.bind_all(row_id));
  return collect_slots(stmt);
}

Result<Slot> slot_by_id(Connection& conn, std::string_view slot_id) {
  return conn.query_one(
      "SELECT * FROM slots WHERE id = ?1", [](const Statement& row) { return slot_from_row(row); }, slot_id);
}

}  // namespace tidemarrow::db
