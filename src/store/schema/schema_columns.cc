#include "store/schema/schema_columns.hh"

#include <algorithm>

namespace tidemarrow::db {

namespace {

bool is_plain_identifier(std::string_view name) {
  if (name.empty()) return false;
  const auto plain = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                                         (c >= '0' && c <= '9'); };
  // A digit may not lead: "day_1" passes, "1day" does not.
  return std::all_of(name.begin(), name.end(), plain) && !(name.front() >= '0' && name.front() <= '9');
}

Status check_identifier(std::string_view name) {
  if (is_plain_identifier(name)) return {};
  return make_error("Not a plain identifier: " + std::string(name));
}

// The table's columns, a row each: cid, name, type, notnull, default, pk.
Result<Statement> table_info(Connection& conn, std::string_view table) {
  TRY(check_identifier(table));
  return conn.prepare("PRAGMA table_info(" + std::string(table) + ")");
}

}  // namespace

// A failed step ends the list as the last row does, and a value that does not read is left out.
std::vector<std::string> query_text_column(Statement& stmt, int column) {
  std::vector<std::string> out;
  for (;;) {
    auto has_row = stmt.step();
    if (!has_row.ok() || !*has_row) return out;
    auto text = stmt.text(column);
    if (text.ok()) out.push_back(std::move(text).value());
  }
}

Result<bool> column_exists(Connection& conn, std::string_view table, std::string_view column) {
  TRY_ASSIGN(Statement stmt, table_info(conn, table));
  const std::vector<std::string> names = query_text_column(stmt, 1);
  return std::find(names.begin(), names.end(), column) != names.end();
}

Result<bool> column_takes_null(Connection& conn, std::string_view table, std::string_view column) {
  TRY_ASSIGN(Statement stmt, table_info(conn, table));
  for (;;) {
    TRY_ASSIGN(const bool has_row, stmt.step());
    // Reached for an unknown column, and for an unknown table, which gives no rows.
    if (!has_row) return false;
    TRY_ASSIGN(const std::string name, stmt.text(1));
    if (name != column) continue;
    TRY_ASSIGN(const std::int64_t not_null, stmt.integer(3));
    return not_null == 0;
  }
}

Status add_column_if_missing(Connection& conn, std::string_view table, std::string_view column,
                             std::string_view definition) {
  TRY_ASSIGN(const bool present, column_exists(conn, table, column));
  // SQLite refuses to add a column twice, so this return makes repeated calls harmless.
  if (present) return {};
  TRY(check_identifier(column));
  std::string sql = "ALTER TABLE ";
  sql += table;
  sql += " ADD COLUMN ";
  sql += column;
  sql += ' ';
  sql += definition;
  return conn.execute_batch(sql);
}

}  // namespace tidemarrow::db
