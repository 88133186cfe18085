/*
 * Holds the table catalogue as constant data and turns its entries into CREATE TABLE text. Each
 * column carries its own upgrade step, so one entry yields both the table's first form
 * (ColumnSet::Base) and its full form (ColumnSet::All). create_current_schema runs the full form
 * of each table, then adds the indexes and the triggers, which need the tables to be there.
 */
#include "store/schema/schema_tables.hh"

#include <array>

#include "store/schema/offline_checks.hh"
#include "store/schema/schema_indexes.hh"

namespace tidemarrow::db {

namespace {

// A TEXT key leaves SQLite's own integer rowid in place beside it; the grouped slot updates find
// their slots by that rowid.
constexpr std::string_view kTextKey = "TEXT PRIMARY KEY";
constexpr std::string_view kText = "TEXT NOT NULL";
constexpr std::string_view kInteger = "INTEGER NOT NULL";
// The definition of every column added by an upgrade step.
constexpr std::string_view kT = "TEXT NOT NULL DEFAULT ''";
// SQLite refuses to add a NOT NULL column without a non-NULL default. The DEFAULT here is what
// lets an upgrade step add the column to a table that already has rows, which then read 0.
constexpr std::string_view kI = "INTEGER NOT NULL DEFAULT 0";

constexpr ColumnSpec later(std::string_view name, std::string_view definition, int step) {
  return ColumnSpec{name, definition, false, step};
}

constexpr std::array kMeta{
    ColumnSpec{"key", kTextKey},
    ColumnSpec{"value", kText},
};

// ALTER TABLE puts a new column last, so an upgraded file has avatar_url after sort_order while a
// new file has it before. Queries must name these columns and not count on their place in the
// table.
constexpr std::array kAssignees{
    ColumnSpec{"id", kTextKey},
    ColumnSpec{"name", kText},
    ColumnSpec{"avatar_color", kText},
    // In the base table of new files; step 2 adds it to files made before it.
    ColumnSpec{"avatar_url", kT, true, 2},
    ColumnSpec{"sort_order", kInteger},
    later("role", kT, 3),
    later("asana_gid", kT, 4),
    later("team_id", kT, 9),
    later("admin", kI, 24),
    later("time_zone", kT, 25),
    later("day_anchors", kT, 26),
    later("lead_id", kT, 27),
    later("general_admin", kI, 29),
};

constexpr std::array kPersonRows{
    ColumnSpec{"id", kTextKey},
    ColumnSpec{"assignee_id", kText},
    ColumnSpec{"sort_order", kInteger},
};

// Slots stored before step 33 get an empty row_id from the column's default; for an empty one,
// all_slots_by_row groups the slot under its assignee_id.
constexpr std::array kSlots{
    ColumnSpec{"id", kTextKey},
    ColumnSpec{"assignee_id", kText},
    ColumnSpec{"sort_order", kInteger},
    ColumnSpec{"status", kText},
    ColumnSpec{"title", kText},
    ColumnSpec{"description", kT},
    ColumnSpec{"duration_ms", kInteger},
    ColumnSpec{"start_at", kText},
    ColumnSpec{"end_at", kText},
    later("asana_gid", kT, 10),
    later("deadline_at", kT, 11),
    later("asana_path", kT, 12),
    later("locked", kI, 13),
    later("asana_modified_at", kT, 14),
    later("asana_due", kT, 15),
    later("part_of", kT, 16),
    later("asana_waiting", kI, 18),
    later("done_at", kI, 19),
    later("delta", kT, 20),
    later("estimate", kI, 21),
    later("missed", kI, 22),
    later("due_prev", kT, 23),
    later("row_id", kT, 33),
};

constexpr std::array kComments{
    ColumnSpec{"id", kTextKey}, ColumnSpec{"slot_id", kText},    ColumnSpec{"author_id", kText},
    ColumnSpec{"body", kText},  ColumnSpec{"created_at", kText}, later("author_name", kT, 17),
};

constexpr std::array kTeams{
    ColumnSpec{"id", kTextKey},
    ColumnSpec{"name", kText},
    ColumnSpec{"sort_order", kInteger},
    later("admin_id", kT, 6),
};

constexpr std::array kUpdates{
    ColumnSpec{"id", kTextKey}, ColumnSpec{"created_at", kInteger}, ColumnSpec{"assignee_id", kText},
    ColumnSpec{"kind", kText},  ColumnSpec{"payload", kText},
};

// No column is a key by itself: the pair (update_id, viewer_id) is, through the table constraint
// in kTables.
constexpr std::array kUpdateReads{
    ColumnSpec{"update_id", kText},
    ColumnSpec{"viewer_id", kText},
    ColumnSpec{"read", kI},
    ColumnSpec{"hidden", kI},
};

// What the checks at every start remember of each row, and the row's mark
// that triggers move at every write of its slots (offline_checks).
constexpr std::array kOfflineChecks{
    ColumnSpec{"row_id", kTextKey},
    ColumnSpec{"mark", kI},
    ColumnSpec{"day_start", kT},
    ColumnSpec{"eight_hours", kT},
    ColumnSpec{"eight_hours_person", kT},
};

// A later() column needs a higher step than its table: teams is created at step 5 and gains
// admin_id at step 6.
const std::array kTables{
    TableSpec{"meta", 1, kMeta, {}},
    TableSpec{"assignees", 1, kAssignees, {}},
    TableSpec{"person_rows", 1, kPersonRows, {}},
    TableSpec{"slots", 1, kSlots, "FOREIGN KEY (assignee_id) REFERENCES assignees(id)"},
    TableSpec{"comments", 1, kComments, {}},
    TableSpec{"teams", 5, kTeams, {}},
    TableSpec{"updates", 7, kUpdates, {}},
    TableSpec{"update_reads", 7, kUpdateReads, "PRIMARY KEY (update_id, viewer_id)"},
    TableSpec{"offline_checks", 34, kOfflineChecks, {}},
};

}  // namespace

std::span<const TableSpec> schema_tables() { return kTables; }

// Names match exactly, case included. The result points into the static catalogue, so it stays
// valid and is not to be freed.
const TableSpec* find_table(std::string_view name) {
  for (const TableSpec& table : kTables) {
    if (table.name == name) return &table;
  }
  return nullptr;
}

std::string create_table_sql(const TableSpec& table, ColumnSet columns) {
  std::string sql = "CREATE TABLE IF NOT EXISTS ";
  sql += table.name;
  sql += " (\n";
  bool first = true;
  for (const ColumnSpec& column : table.columns) {
    if (columns == ColumnSet::Base && !column.in_base) continue;
    // The comma goes before a column, not after it, because the columns that follow may all be
    // skipped. For teams, Base ends at sort_order and leaves no stray comma where admin_id would
    // be.
    if (!first) sql += ",\n";
    first = false;
    sql += "  ";
    sql += column.name;
    sql += ' ';
    sql += column.definition;
  }
  // SQLite takes table constraints only after the columns. The leading comma relies on at least
  // one column having been written.
  if (!table.constraints.empty()) {
    sql += ",\n  ";
    sql += table.constraints;
  }
  sql += "\n)";
  return sql;
}

Status create_current_schema(Connection& conn) {
  for (const TableSpec& table : kTables) {
    TRY(conn.execute_batch(create_table_sql(table, ColumnSet::All)));
  }
  // An existing table is passed over even when it lacks columns, and an index on a missing column
  // fails: slots_by_row needs row_id. An older file must therefore have its columns added before
  // this call.
  TRY(create_schema_indexes(conn));
  return install_row_mark_triggers(conn);
}

}  // namespace tidemarrow::db
