#pragma once
// The tables and columns of the planning database as the current schema has
// them: one catalogue that creates a new file's tables and tells the schema
// upgrade which columns an older file may lack. The indexes have their own
// catalogue (schema_indexes).

#include <span>
#include <string>
#include <string_view>

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

struct ColumnSpec {
  std::string_view name;
  // The column definition as it follows the name, e.g. "TEXT NOT NULL DEFAULT ''".
  std::string_view definition;
  // Part of the table's first CREATE TABLE statement.
  bool in_base = true;
  // The upgrade step that adds the column to a file that lacks it; 0 for a
  // base column that no step adds.
  int added_by_step = 0;
};

struct TableSpec {
  std::string_view name;
  // The upgrade step whose batch creates the table (1 for the first batch).
  int created_by_step = 1;
  std::span<const ColumnSpec> columns;
  // Table constraints after the columns (a foreign key, a composite primary
  // key); empty when there are none.
  std::string_view constraints;
};

// The nine tables, in creation order: meta, assignees, person_rows, slots,
// comments, teams, updates, update_reads, offline_checks.
std::span<const TableSpec> schema_tables();
// The table of that name, or nullptr.
const TableSpec* find_table(std::string_view name);

enum class ColumnSet {
  Base,  // the columns of the table's first CREATE TABLE statement
  All,   // every column of the current schema
};

// "CREATE TABLE IF NOT EXISTS name (...)" for the table.
std::string create_table_sql(const TableSpec& table, ColumnSet columns);

// Creates every table of the current schema, with all its columns, its
// indexes and the triggers that keep the rows' marks, where they do not
// exist yet. Running it again changes nothing. Existing tables are
// not altered: bringing an older file up to date is the schema upgrade's work.
Status create_current_schema(Connection& conn);

}  // namespace tidemarrow::db
