#pragma once
// One SQLite connection held by RAII, with its statement cache and the team
// calendar in force on it (derived from what the file stores once a source
// is attached, see derived_calendar.hh). Every connection the program opens
// waits up to 5 seconds for a busy file.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/result.hh"
#include "store/sql/db_error.hh"
#include "store/sql/derived_calendar.hh"
#include "store/sql/statement.hh"
#include "timeline/types/open_holes.hh"

struct sqlite3;
struct sqlite3_stmt;

namespace tidemarrow::db {

class KeptTimeline;

inline constexpr int kBusyTimeoutMs = 5'000;

namespace detail {
template <class R>
struct ResultValue;
template <class T>
struct ResultValue<Result<T>> {
  using type = T;
};
}  // namespace detail

// The value type of a row reader: T for a reader returning Result<T>.
template <class Read>
using ReadValue = typename detail::ResultValue<std::invoke_result_t<Read, const Statement&>>::type;

enum class OpenMode {
  ReadWrite,  // read and write, the file created when missing
  ReadOnly,   // read only; the file must exist
};

class Connection {
 public:
  // Opens `path` with URI file names allowed and without SQLite's own
  // per-connection mutex: whoever holds the connection guards it.
  static Result<Connection> open(const std::filesystem::path& path, OpenMode mode);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  sqlite3* handle() const { return db_; }

  // A fresh statement, finalized when released.
  Result<Statement> prepare(std::string_view sql);
  // A statement from the cache (prepared on first use), handed back to it
  // when released. For the fixed statements that run again and again.
  Result<Statement> prepare_cached(std::string_view sql);

  // Runs one or more statements that take no parameters.
  Status execute_batch(std::string_view sql);
  // Runs one statement with its parameters bound to ?1, ?2, ...
  template <class... Args>
  Status execute(std::string_view sql, const Args&... args);

  // The first result row read by `read` (a function of the statement that
  // returns a Result), or nothing when there is no row.
  template <class Read, class... Args>
  auto query_optional(std::string_view sql, Read read, const Args&... args) -> Result<std::optional<ReadValue<Read>>>;
  // The same, but no row is the failure "Query returned no rows".
  template <class Read, class... Args>
  auto query_one(std::string_view sql, Read read, const Args&... args) -> Result<ReadValue<Read>>;

  // Whether a transaction is open (the connection is not in autocommit mode).
  bool in_transaction() const;

  // The team calendar the operations on this connection work by, for its
  // holder: what the stored inputs make now, inside the open transaction
  // when there is one; the defaults while no source is attached. The
  // reference stays valid until the next write or rollback.
  const TeamCalendar& calendar() { return *calendar_->current(*this); }
  std::shared_ptr<const TeamCalendar> shared_calendar() { return calendar_->current(*this); }
  // For readers that do not hold the connection: the calendar last derived
  // outside a transaction.
  std::shared_ptr<const TeamCalendar> published_calendar() const { return calendar_->published(); }

  // Derives the calendar from `source` from now on: registers the function
  // its triggers call and the hook that sees rollbacks.
  Status derive_calendar_from(std::unique_ptr<const CalendarSource> source);
  // What the holder calls when it takes the connection: notes commits by
  // other connections and schema changes (see DerivedCalendar::check).
  void check_calendar_inputs() { calendar_->check(*this); }
  // What the holder calls when it lets go: outside a transaction, the
  // calendar in force is derived if need be and published.
  void settle_calendar() { calendar_->settle(*this); }
  // A write was undone (a savepoint rolled back): what was derived from it
  // is derived again.
  void calendar_inputs_may_have_changed() { calendar_->inputs_may_have_changed(); }

  // The timeline kept between calls on this connection, or nullptr when
  // answers are loaded afresh. Used only by the holder of the connection.
  KeptTimeline* kept() const { return kept_.get(); }
  void attach_kept(std::shared_ptr<KeptTimeline> kept) { kept_ = std::move(kept); }

  // The open holes the operations on this connection lay rows by: empty
  // when it opens, changed only by its holder (a restore opens holes, a
  // layout or a close_holes call closes them, a snapshot load drops those
  // that no longer hold).
  OpenHoles& open_holes() { return open_holes_; }
  const OpenHoles& open_holes() const { return open_holes_; }

 private:
  explicit Connection(sqlite3* db);
  Result<sqlite3_stmt*> prepare_handle(std::string_view sql);
  void close() noexcept;

  sqlite3* db_ = nullptr;
  std::shared_ptr<StatementCache> cache_;
  std::shared_ptr<DerivedCalendar> calendar_;
  std::shared_ptr<KeptTimeline> kept_;
  OpenHoles open_holes_;
};

template <class... Args>
Status Connection::execute(std::string_view sql, const Args&... args) {
  TRY_ASSIGN(Statement stmt, prepare_cached(sql));
  TRY(stmt.bind_all(args...));
  return stmt.run();
}

template <class Read, class... Args>
auto Connection::query_optional(std::string_view sql, Read read, const Args&... args)
    -> Result<std::optional<ReadValue<Read>>> {
  using T = ReadValue<Read>;
  TRY_ASSIGN(Statement stmt, prepare_cached(sql));
  TRY(stmt.bind_all(args...));
  TRY_ASSIGN(const bool has_row, stmt.step());
  if (!has_row) return std::optional<T>();
  TRY_ASSIGN(T value, read(static_cast<const Statement&>(stmt)));
  return std::optional<T>(std::move(value));
}

template <class Read, class... Args>
auto Connection::query_one(std::string_view sql, Read read, const Args&... args) -> Result<ReadValue<Read>> {
  TRY_ASSIGN(auto found, query_optional(sql, std::move(read), args...));
  if (!found) return make_error(std::string(kQueryReturnedNoRows));
  return std::move(*found);
}

}  // namespace tidemarrow::db
