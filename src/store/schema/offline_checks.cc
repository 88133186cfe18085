#include "store/schema/offline_checks.hh"

#include <algorithm>
#include <utility>

#include "store/schema/schema_tables.hh"
#include "store/sql/row_collect.hh"
#include "store/sql/transaction.hh"

namespace tidemarrow::db {
namespace {

// Moves the mark of the row that `row` (an SQL expression) names; a slot
// without a row (NULL) has no mark.
std::string bump(std::string_view row) {
  std::string sql = "INSERT INTO offline_checks (row_id, mark) SELECT ";
  sql += row;
  sql += ", 1 WHERE ";
  sql += row;
  sql += " IS NOT NULL ON CONFLICT (row_id) DO UPDATE SET mark = mark + 1;";
  return sql;
}

// The row of a stored slot that the written one replaces (INSERT OR
// REPLACE, or an update onto another slot's id): SQLite runs no delete
// trigger for it, so the mark of its row moves here, before it goes.
std::string bump_replaced(std::string_view also) {
  std::string sql =
      "INSERT INTO offline_checks (row_id, mark) SELECT row_id, 1 FROM slots "
      "WHERE (id = NEW.id OR rowid = NEW.rowid)";
  sql += also;
  sql += " AND row_id IS NOT NULL ON CONFLICT (row_id) DO UPDATE SET mark = mark + 1;";
  return sql;
}

// Any column of the current schema changed (a write that stores the values
// the row already had moves no mark), or the slot's place in the table.
std::string any_field_changed() {
  std::string when = "OLD.rowid IS NOT NEW.rowid";
  for (const ColumnSpec& column : find_table("slots")->columns) {
    when += " OR OLD.";
    when += column.name;
    when += " IS NOT NEW.";
    when += column.name;
  }
  return when;
}

std::string trigger(std::string_view name, std::string_view when_event, std::string_view condition,
                    const std::string& body) {
  std::string sql = "CREATE TRIGGER ";
  sql += name;
  sql += ' ';
  sql += when_event;
  sql += " ON slots";
  if (!condition.empty()) {
    sql += " WHEN ";
    sql += condition;
  }
  sql += " BEGIN ";
  sql += body;
  sql += " END";
  return sql;
}

constexpr std::string_view kReadMemo =
    "SELECT (SELECT schema_version FROM pragma_schema_version), c.mark, c.day_start, c.eight_hours, "
    "c.eight_hours_person FROM (SELECT 1) LEFT JOIN offline_checks AS c ON c.row_id = ?1";

Result<std::string> text_or_empty(const Statement& row, int column) {
  if (row.is_null(column)) return std::string();
  return row.text(column);
}

}  // namespace

std::vector<TriggerText> row_mark_triggers() {
  return {
      {"offline_checks_slot_insert",
       trigger("offline_checks_slot_insert", "BEFORE INSERT", "", bump_replaced("") + " " + bump("NEW.row_id"))},
      // Only statements that set the id run it: the updates of the usual
      // writes pass no row through it.
      {"offline_checks_slot_new_id",
       trigger("offline_checks_slot_new_id", "BEFORE UPDATE OF id", "NEW.id IS NOT OLD.id",
               bump_replaced(" AND rowid IS NOT OLD.rowid"))},
      {"offline_checks_slot_update",
       trigger("offline_checks_slot_update", "AFTER UPDATE", any_field_changed(),
               bump("OLD.row_id") + " " + bump("CASE WHEN NEW.row_id IS NOT OLD.row_id THEN NEW.row_id END"))},
      {"offline_checks_slot_delete", trigger("offline_checks_slot_delete", "AFTER DELETE", "", bump("OLD.row_id"))},
  };
}

Status install_row_mark_triggers(Connection& conn) {
  // One read of the schema for all of them: it runs at every open.
  TRY_ASSIGN(const std::vector<TriggerText> stored,
             query_rows(conn, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'slots'",
                        RowPolicy::Stop, [](const Statement& row) -> Result<TriggerText> {
                          TriggerText t;
                          TRY_ASSIGN(t.name, row.text(0));
                          TRY_ASSIGN(t.sql, text_or_empty(row, 1));
                          return t;
                        }));
  for (const TriggerText& wanted : row_mark_triggers()) {
    const auto found = std::find_if(stored.begin(), stored.end(),
                                    [&](const TriggerText& t) { return t.name == wanted.name; });
    if (found != stored.end() && found->sql == wanted.sql) continue;
    if (found != stored.end()) TRY(conn.execute_batch("DROP TRIGGER IF EXISTS " + wanted.name));
    TRY(conn.execute_batch(wanted.sql));
  }
  return {};
}

Result<OfflineCheckMemos> OfflineCheckMemos::open(Connection& conn) {
  const std::vector<TriggerText> triggers = row_mark_triggers();
  // One statement: the triggers found belong to the schema version read.
  std::string sql =
      "SELECT (SELECT schema_version FROM pragma_schema_version), "
      "(SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'offline_checks'), "
      "(SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'slots' AND (";
  for (std::size_t i = 0; i < triggers.size(); ++i) {
    if (i > 0) sql += " OR ";
    sql += "(name = ?" + std::to_string(2 * i + 1) + " AND sql = ?" + std::to_string(2 * i + 2) + ")";
  }
  sql += "))";
  TRY_ASSIGN(Statement stmt, conn.prepare(sql));
  for (std::size_t i = 0; i < triggers.size(); ++i) {
    TRY(stmt.bind(static_cast<int>(2 * i + 1), triggers[i].name));
    TRY(stmt.bind(static_cast<int>(2 * i + 2), triggers[i].sql));
  }
  TRY_ASSIGN(const bool has_row, stmt.step());
  OfflineCheckMemos memos;
  if (!has_row) return memos;
  TRY_ASSIGN(const std::int64_t schema, stmt.integer(0));
  TRY_ASSIGN(const std::int64_t tables, stmt.integer(1));
  TRY_ASSIGN(const std::int64_t found, stmt.integer(2));
  memos.trusted_ = tables == 1 && found == static_cast<std::int64_t>(triggers.size());
  memos.schema_ = schema;
  return memos;
}

Result<RowCheckMemo> OfflineCheckMemos::read(Connection& conn, std::string_view row_id) const {
  RowCheckMemo memo;
  memo.row_id = std::string(row_id);
  if (!trusted_) return memo;
  TRY_ASSIGN(Statement stmt, conn.prepare_cached(kReadMemo));
  TRY(stmt.bind_all(row_id));
  TRY_ASSIGN(const bool has_row, stmt.step());
  if (!has_row) return memo;
  TRY_ASSIGN(memo.stamp.schema, stmt.integer(0));
  // No entry yet: no slot of the row has been written since the marks began.
  if (!stmt.is_null(1)) {
    TRY_ASSIGN(memo.stamp.mark, stmt.integer(1));
  }
  TRY_ASSIGN(memo.day_start, text_or_empty(stmt, 2));
  TRY_ASSIGN(memo.eight_hours, text_or_empty(stmt, 3));
  TRY_ASSIGN(memo.eight_hours_person, text_or_empty(stmt, 4));
  return memo;
}

std::string OfflineCheckMemos::memo_text(const RowStamp& stamp, std::string_view inputs) const {
  std::string text = std::to_string(stamp.mark);
  text += ':';
  text += std::to_string(stamp.schema);
  text += ':';
  text += inputs;
  return text;
}

bool OfflineCheckMemos::unchanged_since(const RowCheckMemo& memo, const RowStamp& earlier) const {
  return trusted_ && memo.stamp.schema == schema_ && memo.stamp == earlier;
}

bool OfflineCheckMemos::found_in_order(const RowCheckMemo& memo, StartCheck check, std::string_view inputs) const {
  if (!trusted_ || memo.stamp.schema != schema_ || inputs.empty()) return false;
  const std::string& stored = check == StartCheck::DayStart ? memo.day_start : memo.eight_hours;
  return !stored.empty() && stored == memo_text(memo.stamp, inputs);
}

void OfflineCheckMemos::remember(const RowCheckMemo& memo, StartCheck check, std::string_view inputs,
                                 std::string_view person) {
  if (!trusted_ || memo.stamp.schema != schema_ || inputs.empty()) return;
  notes_.push_back({memo.row_id, check, memo_text(memo.stamp, inputs), std::string(person)});
}

Status OfflineCheckMemos::store_remembered(Connection& conn) {
  if (notes_.empty()) return {};
  std::vector<Note> notes = std::move(notes_);
  notes_.clear();
  TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  for (const Note& note : notes) {
    if (note.check == StartCheck::DayStart) {
      TRY(conn.execute("INSERT INTO offline_checks (row_id, day_start) VALUES (?1, ?2) "
                       "ON CONFLICT (row_id) DO UPDATE SET day_start = excluded.day_start",
                       note.row_id, note.text));
    } else {
      TRY(conn.execute("INSERT INTO offline_checks (row_id, eight_hours, eight_hours_person) VALUES (?1, ?2, ?3) "
                       "ON CONFLICT (row_id) DO UPDATE SET eight_hours = excluded.eight_hours, "
                       "eight_hours_person = excluded.eight_hours_person",
                       note.row_id, note.text, note.person));
    }
  }
  return commit_transaction(tx);
}

}  // namespace tidemarrow::db
