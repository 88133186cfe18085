/*
 * Chooses the row for a person: the requested row if that person owns it, otherwise their first
 * row by sort_order.
 */
#include "ops/slots/target_row.hh"

#include "ops/slot_command_frame.hh"
#include "store/row_owner.hh"

namespace tidemarrow::db {

Result<std::string> first_row_id(Connection& conn, std::string_view person_id) {
  auto first = conn.query_one("SELECT id FROM person_rows WHERE assignee_id = ?1 ORDER BY sort_order LIMIT 1",
                              [](const Statement& row) { return row.text(0); }, person_id);
  if (!first.ok()) return slot_refusal(kNoRows);
  return std::move(first).value();
}

Result<std::string> pick_target_row(Connection& conn, std::string_view person_id,
                                    std::optional<std::string_view> row_id) {
  if (row_id) {
    TRY_ASSIGN(const std::optional<std::string> owner,
               owner_of_row(conn, *row_id));
    // A row with no owner or another owner is not an error and falls back to the first row, while
    // a failed owner lookup is returned.
    if (owner && *owner == person_id) return std::string(*row_id);
  }
  return first_row_id(conn, person_id);
}

}  // namespace tidemarrow::db
