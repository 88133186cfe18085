/*
 * Re-plans the rows whose holes are being closed. The ids leave the connection's open-holes set
 * before any row is read, because the scheduling pass takes that set as input and would otherwise
 * still see them. The rows are then found, laid out and saved in one transaction, and the snapshot
 * is loaded after it.
 */
#include "ops/slots/close_holes.hh"

#include <algorithm>
#include <optional>

#include "ops/write_frame.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "store/sql/transaction.hh"
#include "timeline/math/pass/scheduling_pass.hh"

namespace tidemarrow::db {
namespace {

Result<std::string> row_id_column(const Statement& row) { return row.text(0); }

// The rows that hold the given slots, each once, in the order first met.
Result<std::vector<std::string>> rows_of_slots(Connection& conn, const std::vector<std::string>& ids) {
  std::vector<std::string> rows;
  for (const std::string& id : ids) {
    TRY_ASSIGN(const std::optional<std::string> row,
               conn.query_optional("SELECT row_id FROM slots WHERE id = ?1", row_id_column, id));
    // An id without a stored slot is passed over. Slots in rows R1, R2, R1 give R1, R2, so R1 is
    // planned once.
    if (row && std::find(rows.begin(), rows.end(), *row) == rows.end()) rows.push_back(*row);
  }
  return rows;
}

Result<TimelineSnapshot> close_locked(Connection& conn, const std::vector<std::string>& ids, SnapshotViewer viewer, const Clocks& clocks) {
  TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  TRY_ASSIGN(const std::vector<std::string> rows, rows_of_slots(conn, ids));
  for (const std::string& row_id : rows) {
    TRY_ASSIGN(std::vector<Slot> row, slots_of_row(conn, row_id));
    TRY(save_slots(conn, row_id, schedule_rows(conn.calendar(), conn.open_holes(), std::move(row), {}), clocks.utc));
  }
  // Committed before the snapshot is read, so a failed load returns an error while the new layout
  // stays stored.
  TRY(commit_transaction(tx));
  return load_visible_snapshot(conn, viewer, clocks);
}

}  // namespace

Result<TimelineSnapshot> db_close_holes(DbState& state, const std::vector<std::string>& ids, SnapshotViewer viewer, const Clocks& clocks) {
  return run_locked(state, [&](Connection& conn) {
    // Closed first, and for good: the re-lay below then joins the pieces
    // around them.
    conn.open_holes().remove(ids);
    return close_locked(conn, ids, viewer, clocks);
  });
}

}  // namespace tidemarrow::db
