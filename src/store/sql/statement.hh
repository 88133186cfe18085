#pragma once
// A prepared SQLite statement held by RAII: finalized when it goes, or handed
// back to its connection's statement cache. Values are always bound, never
// written into the SQL text.
//
// Column reads follow one storage-class rule: a text read takes only a TEXT
// value and an integer read only an INTEGER value; NULL, REAL, BLOB or the
// other class fails with a text naming the column.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/result.hh"

struct sqlite3;
struct sqlite3_stmt;

namespace tidemarrow::db {

struct StatementCache;

class Statement {
 public:
  // Takes ownership of `stmt`. With a cache, the statement goes back to it
  // under `cache_key` (its SQL text) when released.
  Statement(sqlite3_stmt* stmt, std::shared_ptr<StatementCache> cache = nullptr, std::string cache_key = {});
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1, as ?1, ?2, ... in the SQL.
  Status bind_text(int index, std::string_view text);
  Status bind_int64(int index, std::int64_t value);
  Status bind_null(int index);
  template <class T>
  Status bind(int index, const T& value);
  // Binds the arguments to ?1, ?2, ... in order.
  template <class... Args>
  Status bind_all(const Args&... args);

  // Steps once: true when a result row is ready, false when the statement
  // has finished; a failure carries the database's message.
  Result<bool> step();
  // Steps until the statement has finished (rows, if any, are passed over).
  Status run();
  // Makes the statement ready to run again; bindings stay.
  void reset();

  int column_count() const;
  std::string_view column_name(int index) const;
  // The index of the result column with exactly this name.
  std::optional<int> column_index(std::string_view name) const;

  // Reads of the current row under the storage-class rule.
  Result<std::string> text(int index) const;
  // The same text without a copy: valid until the statement steps, is reset
  // or goes.
  Result<std::string_view> text_view(int index) const;
  Result<std::int64_t> integer(int index) const;
  Result<std::string> text(std::string_view column) const;
  Result<std::int64_t> integer(std::string_view column) const;
  bool is_null(int index) const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  void release() noexcept;
  Error column_type_error(int index) const;

  sqlite3_stmt* stmt_ = nullptr;
  std::shared_ptr<StatementCache> cache_;
  std::string cache_key_;
};

template <class T>
Status Statement::bind(int index, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    static_assert(!std::is_same_v<T, bool>, "bind a flag as 0 or 1 explicitly");
    return {};
  } else if constexpr (std::is_integral_v<T>) {
    return bind_int64(index, static_cast<std::int64_t>(value));
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return bind_null(index);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return value ? bind_text(index, *value) : bind_null(index);
  } else {
    return bind_text(index, std::string_view(value));
  }
}

template <class... Args>
Status Statement::bind_all(const Args&... args) {
  int index = 0;
  Status status;
  // Stops binding at the first failure; the fold keeps the order.
  ((status.ok() ? (void)(status = bind(++index, args)) : (void)0), ...);
  return status;
}

}  // namespace tidemarrow::db
