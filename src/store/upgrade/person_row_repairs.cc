/*
 * Makes each person own one row, ties slots to rows, and replaces old status words. Backfilling
 * creates a missing row and deduplicating folds extra rows into the first, and both take the
 * lowest sort_order as the person's row. No function here opens a transaction, so after a failure
 * the earlier statements stand unless the caller has one open to roll back.
 */
#include "store/upgrade/person_row_repairs.hh"

#include <string>
#include <vector>

#include "store/schema/schema_columns.hh"
#include "store/schema/schema_indexes.hh"

namespace tidemarrow::db {

namespace {

Result<std::vector<std::string>> text_column_of(Connection& conn, std::string_view sql) {
  TRY_ASSIGN(Statement stmt, conn.prepare_cached(sql));
  return query_text_column(stmt, 0);
}

Result<std::vector<std::string>> rows_of_person(Connection& conn, std::string_view person_id) {
  TRY_ASSIGN(Statement stmt, conn.prepare_cached("SELECT id FROM person_rows WHERE assignee_id = ?1 ORDER BY sort_order"));
  TRY(stmt.bind_all(person_id));
  return query_text_column(stmt, 0);
}

Result<std::string> row_id_text(const Statement& row) { return row.text(0); }

Result<bool> has_rowless_slot(Connection& conn) {
  const auto found = [](const Statement&) -> Result<bool> { return true; };
  TRY_ASSIGN(const auto empty, conn.query_optional("SELECT 1 FROM slots WHERE row_id = '' LIMIT 1", found));
  // An equality test does not match NULL in SQL, so NULL needs its own probe.
  if (empty) return true;
  TRY_ASSIGN(const auto null, conn.query_optional("SELECT 1 FROM slots WHERE row_id IS NULL LIMIT 1", found));
  return null.has_value();
}

}  // namespace

Status backfill_person_rows(Connection& conn) {
  // Must come first: the probe and the updates below name this column, and a file without it would
  // fail them.
  TRY(add_column_if_missing(conn, "slots", "row_id", "TEXT NOT NULL DEFAULT ''"));
  TRY_ASSIGN(const std::vector<std::string> people, text_column_of(conn, "SELECT id FROM assignees ORDER BY sort_order"));
  // Two index probes tell whether any slot lacks its row; only then does
  // each person's update read that person's slots.
  TRY_ASSIGN(const bool rowless, has_rowless_slot(conn));
  for (const std::string& person : people) {
    TRY_ASSIGN(std::optional<std::string> row,
               conn.query_optional("SELECT id FROM person_rows WHERE assignee_id = ?1 ORDER BY sort_order LIMIT 1",
                                   row_id_text, person));
    if (!row) {
      // Derived from the person's id, so the same person gets the same row id in whichever file
      // this runs.
      row = "row-" + person;
      TRY(conn.execute("INSERT INTO person_rows (id, assignee_id, sort_order) VALUES (?1, ?2, 0)", *row, person));
    }
    // The row above is created even when no slot needs it; only the slot update is skipped.
    if (!rowless) continue;
    TRY(conn.execute("UPDATE slots SET row_id = ?1 WHERE assignee_id = ?2 AND (row_id IS NULL OR row_id = '')", *row,
                     person));
  }
  return {};
}

Status rename_legacy_statuses(Connection& conn) {
  // A probe of the partial index that holds exactly the slots renamed
  // below: a file without them is not read whole four times.
  TRY_ASSIGN(const auto legacy,
             conn.query_optional("SELECT 1 FROM slots WHERE " + std::string(kLegacyStatusSlots) + " LIMIT 1",
                                 [](const Statement&) -> Result<bool> { return true; }));
  if (!legacy) return {};
  // No new status is an old one in another line, so no slot is renamed twice.
  return conn.execute_batch(
      "UPDATE slots SET status = 'done' WHERE status IN ('submitted', 'finished');\n"
      "UPDATE slots SET status = 'started' WHERE status = 'warning';\n"
      "UPDATE slots SET status = 'blocked' WHERE status = 'canceled';\n"
      "UPDATE slots SET title = 'Free description' WHERE status = 'reserved' AND title IN ('Reserved', '');");
}

Status dedupe_person_rows(Connection& conn) {
  TRY_ASSIGN(const std::vector<std::string> people, text_column_of(conn, "SELECT id FROM assignees"));
  for (const std::string& person : people) {
    TRY_ASSIGN(const std::vector<std::string> rows, rows_of_person(conn, person));
    // Starts at the second row: the first is kept, and a person with one row or none is passed
    // over.
    for (std::size_t i = 1; i < rows.size(); ++i) {
      // Slots move before their row is deleted, so a failure between the two statements leaves an
      // empty row, not slots pointing at a missing one.
      TRY(conn.execute("UPDATE slots SET row_id = ?1 WHERE row_id = ?2", rows.front(), rows[i]));
      TRY(conn.execute("DELETE FROM person_rows WHERE id = ?1", rows[i]));
    }
  }
  return {};
}

}  // namespace tidemarrow::db
