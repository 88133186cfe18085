#include "store/sql/connection.hh"

#include <sqlite3.h>

#include <string>

#include "store/sql/statement_cache.hh"

namespace tidemarrow::db {
namespace {

void note_input_written(sqlite3_context* ctx, int, sqlite3_value**) {
  static_cast<DerivedCalendar*>(sqlite3_user_data(ctx))->inputs_may_have_changed();
  sqlite3_result_null(ctx);
}

void note_rollback(void* calendar) { static_cast<DerivedCalendar*>(calendar)->inputs_may_have_changed(); }

// The library's settings, before its first use in the process: no count of
// the memory it holds (nothing reads it, and each allocation would take a
// lock for it). A setting made after SQLite started is refused and changes
// nothing; either way every answer is the same.
void configure_sqlite() {
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

}  // namespace

Result<Connection> Connection::open(const std::filesystem::path& path, OpenMode mode) {
  int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  flags |= mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  configure_sqlite();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Error error = db == nullptr ? db_error_from_code(rc) : db_error(db);
    sqlite3_close_v2(db);
    return error;
  }
  Connection conn(db);
  if (sqlite3_busy_timeout(db, kBusyTimeoutMs) != SQLITE_OK) return db_error(db);
  return conn;
}

Connection::Connection(sqlite3* db)
    : db_(db), cache_(std::make_shared<StatementCache>()), calendar_(std::make_shared<DerivedCalendar>()) {}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      cache_(std::move(other.cache_)),
      calendar_(other.calendar_),
      kept_(std::move(other.kept_)),
      open_holes_(std::move(other.open_holes_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
    calendar_ = other.calendar_;
    kept_ = std::move(other.kept_);
    open_holes_ = std::move(other.open_holes_);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() noexcept {
  if (cache_) cache_->close();
  cache_.reset();
  // The calendar's callbacks point at a cell that may go before a handle
  // that close_v2 keeps for statements still held elsewhere.
  if (db_ != nullptr && calendar_ && calendar_->attached()) {
    sqlite3_create_function_v2(db_, std::string(kCalendarInputWritten).c_str(), 0, SQLITE_UTF8, nullptr, nullptr,
                               nullptr, nullptr, nullptr);
    sqlite3_rollback_hook(db_, nullptr, nullptr);
  }
  // close_v2 waits for statements still held elsewhere before it lets go.
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Result<sqlite3_stmt*> Connection::prepare_handle(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return db_error(db_);
  }
  if (stmt == nullptr) return make_error("the SQL text holds no statement");
  return stmt;
}

Result<Statement> Connection::prepare(std::string_view sql) {
  TRY_ASSIGN(sqlite3_stmt * stmt, prepare_handle(sql));
  return Statement(stmt);
}

Result<Statement> Connection::prepare_cached(std::string_view sql) {
  std::string key(sql);
  sqlite3_stmt* stmt = cache_->take(key);
  if (stmt == nullptr) {
    TRY_ASSIGN(stmt, prepare_handle(sql));
  }
  return Statement(stmt, cache_, std::move(key));
}

Status Connection::execute_batch(std::string_view sql) {
  const std::string text(sql);
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return db_error(db_);
  return {};
}

Status Connection::derive_calendar_from(std::unique_ptr<const CalendarSource> source) {
  if (sqlite3_create_function_v2(db_, std::string(kCalendarInputWritten).c_str(), 0, SQLITE_UTF8, calendar_.get(),
                                 &note_input_written, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return db_error(db_);
  }
  sqlite3_rollback_hook(db_, &note_rollback, calendar_.get());
  calendar_->attach(std::move(source));
  return {};
}

bool Connection::in_transaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }

}  // namespace tidemarrow::db
