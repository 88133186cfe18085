#pragma once
// The idle prepared statements of one connection, keyed by their SQL text.
// Shared between the connection and the statements it hands out, so that a
// statement released after its connection closed is simply finalized.

#include <cstddef>
#include <string>
#include <unordered_map>

struct sqlite3_stmt;

namespace tidemarrow::db {

struct StatementCache {
  // Enough for every fixed statement the program runs repeatedly.
  static constexpr std::size_t kCapacity = 64;

  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache() { clear(); }

  // Takes an idle statement out of the cache, or nullptr.
  sqlite3_stmt* take(const std::string& sql);
  // Keeps a statement that has been reset; finalizes it when the cache is
  // closed or already holds one for the same SQL. A full cache makes room
  // by finalizing the statement given back longest ago: a statement run
  // once per slot must stay prepared even after more than kCapacity others
  // ran (preparing an UPDATE of the slots compiles every trigger on them).
  void give_back(std::string sql, sqlite3_stmt* stmt);
  // Finalizes every idle statement; later give-backs finalize at once.
  void close();
  void clear();

  struct Idle {
    sqlite3_stmt* stmt = nullptr;
    std::size_t given_back = 0;  // the give-back's turn
  };
  std::unordered_map<std::string, Idle> idle;
  std::size_t turns = 0;
  bool closed = false;
};

}  // namespace tidemarrow::db
