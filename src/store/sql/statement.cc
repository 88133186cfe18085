/*
 * Wraps prepared SQLite statements and the cache that lends them out. A statement is taken or
 * prepared, has its parameters bound, is stepped, and its columns are read by index or name while
 * a row is current. Releasing it returns it to its cache, or finalizes it when it has none.
 * Binding, stepping and typed reads report failures as error values.
 */
#include "store/sql/statement.hh"

#include <algorithm>

#include <sqlite3.h>

#include <utility>

#include "store/sql/db_error.hh"
#include "store/sql/statement_cache.hh"

namespace tidemarrow::db {

namespace {

std::string_view storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

Error no_such_column(std::string_view name) { return make_error("Invalid column name: " + std::string(name)); }

}  // namespace

// --- the cache -------------------------------------------------------------

sqlite3_stmt* StatementCache::take(const std::string& sql) {
  // Taking removes the entry, so one handle never serves two users; a nested use of the same text
  // prepares its own.
  auto it = idle.find(sql);
  if (it == idle.end()) return nullptr;
  sqlite3_stmt* stmt = it->second.stmt;
  idle.erase(it);
  return stmt;
}

void StatementCache::give_back(std::string sql, sqlite3_stmt* stmt) {
  // A second handle for the same text, from such a nested use, is finalized, as is one released
  // after the cache was closed.
  if (closed || idle.contains(sql)) {
    sqlite3_finalize(stmt);
    return;
  }
  if (idle.size() >= kCapacity) {
    // given_back comes from the growing turns counter, so the smallest marks the statement idle
    // the longest: of 4, 9 and 7, 4 goes.
    const auto oldest = std::min_element(idle.begin(), idle.end(), [](const auto& a, const auto& b) {
      return a.second.given_back < b.second.given_back;
    });
    sqlite3_finalize(oldest->second.stmt);
    idle.erase(oldest);
  }
  idle.emplace(std::move(sql), Idle{stmt, ++turns});
}

void StatementCache::close() {
  // Only idle handles are here; those still lent out are finalized by give_back once closed is
  // set.
  clear();
  closed = true;
}

void StatementCache::clear() {
  for (auto& [sql, kept] : idle) sqlite3_finalize(kept.stmt);
  idle.clear();
}

// --- the statement ---------------------------------------------------------

Statement::Statement(sqlite3_stmt* stmt, std::shared_ptr<StatementCache> cache, std::string cache_key)
    : stmt_(stmt), cache_(std::move(cache)), cache_key_(std::move(cache_key)) {}

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      cache_(std::move(other.cache_)),
      cache_key_(std::move(other.cache_key_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    release();
    stmt_ = std::exchange(other.stmt_, nullptr);
    cache_ = std::move(other.cache_);
    cache_key_ = std::move(other.cache_key_);
  }
  return *this;
}

Statement::~Statement() { release(); }

void Statement::release() noexcept {
  if (stmt_ == nullptr) return;
  sqlite3_stmt* stmt = std::exchange(stmt_, nullptr);
  if (cache_) {
    // A statement goes back clean: no open read, no values of this use.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    cache_->give_back(std::move(cache_key_), stmt);
    cache_.reset();
  } else {
    sqlite3_finalize(stmt);
  }
}

Status Statement::bind_text(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer need not outlive the call.
  const int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) return db_error(sqlite3_db_handle(stmt_));
  return {};
}

Status Statement::bind_int64(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) return db_error(sqlite3_db_handle(stmt_));
  return {};
}

Status Statement::bind_null(int index) {
  const int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) return db_error(sqlite3_db_handle(stmt_));
  return {};
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Error error = db_error(sqlite3_db_handle(stmt_));
  // A failed step leaves the statement needing a reset before any reuse.
  sqlite3_reset(stmt_);
  return error;
}

// Rows are stepped over unread, so a statement that returns some still runs to its end.
Status Statement::run() {
  for (;;) {
    TRY_ASSIGN(const bool more, step());
    if (!more) return {};
  }
}

void Statement::reset() { sqlite3_reset(stmt_); }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string_view Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name == nullptr ? std::string_view() : std::string_view(name);
}

std::optional<int> Statement::column_index(std::string_view name) const {
  const int count = column_count();
  for (int i = 0; i < count; ++i) {
    // Names are compared exactly, case included, and the first of two equal names wins.
    if (column_name(i) == name) return i;
  }
  return std::nullopt;
}

Error Statement::column_type_error(int index) const {
  if (index < 0 || index >= column_count()) {
    return make_error("Invalid column index: " + std::to_string(index));
  }
  // Text in column 1 named zone, read as an integer, gives "Invalid column type Text at index: 1,
  // name: zone".
  return make_error("Invalid column type " + std::string(storage_class_name(sqlite3_column_type(stmt_, index))) +
                    " at index: " + std::to_string(index) + ", name: " + std::string(column_name(index)));
}

// The view points into SQLite's memory and holds at most until the next step, reset or release;
// text() copies it. The type is checked first because sqlite3_column_text would convert a number.
Result<std::string_view> Statement::text_view(int index) const {
  if (index < 0 || index >= column_count() || sqlite3_column_type(stmt_, index) != SQLITE_TEXT) {
    return column_type_error(index);
  }
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  // The size is asked after the text, since fetching may convert the encoding; it also keeps
  // embedded zero bytes.
  const int size = sqlite3_column_bytes(stmt_, index);
  if (data == nullptr) return std::string_view();
  return std::string_view(data, static_cast<std::size_t>(size));
}

Result<std::string> Statement::text(int index) const {
  TRY_ASSIGN(const std::string_view view, text_view(index));
  return std::string(view);
}

Result<std::int64_t> Statement::integer(int index) const {
  // No conversion: a stored 3.0 is Real and fails, and so does NULL.
  if (index < 0 || index >= column_count() || sqlite3_column_type(stmt_, index) != SQLITE_INTEGER) {
    return column_type_error(index);
  }
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

Result<std::string> Statement::text(std::string_view column) const {
  const auto index = column_index(column);
  if (!index) return no_such_column(column);
  return text(*index);
}

Result<std::int64_t> Statement::integer(std::string_view column) const {
  const auto index = column_index(column);
  if (!index) return no_such_column(column);
  return integer(*index);
}

// text() and integer() fail on NULL, so a reader of a column that may be NULL asks here first.
bool Statement::is_null(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

}  // namespace tidemarrow::db
