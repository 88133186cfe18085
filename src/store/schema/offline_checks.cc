#include "store/schema/offline_checks.hh"

#include <algorithm>
#include <array>
#include <utility>

#include "store/schema/schema_tables.hh"
#include "store/sql/row_collect.hh"
#include "store/sql/transaction.hh"

namespace tidemarrow::db {
namespace {

// Moves the mark of the row that `row` (an SQL expression) names, while
// `condition` (when given) holds; a slot without a row (NULL) has no mark.
std::string bump(std::string_view row, std::string_view condition = {}) {
  std::string sql = "INSERT INTO offline_checks (row_id, mark) SELECT ";
  sql += row;
  sql += ", 1 WHERE ";
  sql += row;
  sql += " IS NOT NULL";
  if (!condition.empty()) {
    sql += " AND (";
    sql += condition;
    sql += ")";
  }
  sql += " ON CONFLICT (row_id) DO UPDATE SET mark = mark + 1;";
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

// The columns the writes of a row's save set (and the row itself). A trigger
// whose condition reads only these spares SQLite loading every other old
// column of each slot an update writes: a team-wide change updates most of
// the team's slots, setting only their times or orders.
constexpr std::array<std::string_view, 10> kSavedColumns{
    "sort_order", "start_at", "end_at", "duration_ms", "assignee_id",
    "part_of",    "missed",   "status", "delta",       "row_id",
};

bool is_saved_column(std::string_view name) {
  return std::find(kSavedColumns.begin(), kSavedColumns.end(), name) != kSavedColumns.end();
}

std::string any_changed(const std::vector<std::string_view>& columns) {
  std::string when;
  for (std::string_view column : columns) {
    if (!when.empty()) when += " OR ";
    when += "OLD.";
    when += column;
    when += " IS NOT NEW.";
    when += column;
  }
  return when;
}

// The slot's place in the table or a saved column changed (a write that
// stores the values the row already had moves no mark).
std::string saved_field_changed() {
  return "OLD.rowid IS NOT NEW.rowid OR " + any_changed({kSavedColumns.begin(), kSavedColumns.end()});
}

// The other columns of the current schema.
std::vector<std::string_view> other_columns() {
  std::vector<std::string_view> out;
  for (const ColumnSpec& column : find_table("slots")->columns) {
    if (!is_saved_column(column.name)) out.push_back(column.name);
  }
  return out;
}

std::string column_list(const std::vector<std::string_view>& columns) {
  std::string list;
  for (std::string_view column : columns) {
    if (!list.empty()) list += ", ";
    list += column;
  }
  return list;
}

constexpr std::string_view kTriggerPrefix = "offline_checks_slot_";

// A name read from the file, as an SQL identifier.
std::string sql_identifier(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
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
  const std::vector<std::string_view> others = other_columns();
  const std::string other_changed = "(" + any_changed(others) + ") AND NOT (" + saved_field_changed() + ")";
  return {
      {"offline_checks_slot_insert",
       trigger("offline_checks_slot_insert", "BEFORE INSERT", "", bump_replaced("") + " " + bump("NEW.row_id"))},
      // An update that changes anything moves the mark of the slot's row
      // once: by this one when its place or a saved column changed, else by
      // the next.
      {"offline_checks_slot_update",
       trigger("offline_checks_slot_update", "AFTER UPDATE", saved_field_changed(), bump("OLD.row_id"))},
      // What only statements that set the id, the row or another column not
      // saved need, so that the updates of a save pass no slot through it:
      // the row of a slot that a new id replaces, that of a slot whose other
      // columns alone changed, and the row a slot comes into. (An update
      // that a conflict then skips, UPDATE OR IGNORE, has moved them all the
      // same: a mark moved for nothing only costs one more check.)
      {"offline_checks_slot_other_update",
       trigger("offline_checks_slot_other_update", "BEFORE UPDATE OF row_id, " + column_list(others),
               "NEW.id IS NOT OLD.id OR NEW.row_id IS NOT OLD.row_id OR " + other_changed,
               bump_replaced(" AND rowid IS NOT OLD.rowid AND NEW.id IS NOT OLD.id") + " " +
                   bump("OLD.row_id", other_changed) + " " +
                   bump("NEW.row_id", "NEW.row_id IS NOT OLD.row_id"))},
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
  const std::vector<TriggerText> wanted_triggers = row_mark_triggers();
  // A trigger of the marks that this program does not make (another
  // version's) goes: it would move marks a second time for each write.
  for (const TriggerText& t : stored) {
    const bool wanted = std::any_of(wanted_triggers.begin(), wanted_triggers.end(),
                                    [&](const TriggerText& w) { return w.name == t.name; });
    if (!wanted && t.name.starts_with(kTriggerPrefix)) {
      TRY(conn.execute_batch("DROP TRIGGER IF EXISTS " + sql_identifier(t.name)));
    }
  }
  for (const TriggerText& wanted : wanted_triggers) {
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
