#pragma once
// Room in the connection's page cache for the whole file, for one write
// that rewrites most of it in one transaction (a team-wide setting).
//
// Such a write reads and dirties nearly every page. With the usual cache
// (2 MiB, or what the service was told) SQLite makes room by writing dirty
// pages out to the WAL before the commit, and writes the same page again
// each time the write comes back to it: a change of the app zone at 200
// people wrote about 1.9 GB to the WAL for a file of some 40 MB, and read
// its pages back from the file over and over. While a WholeFileCache lives
// the cache may grow to the size of the file (never smaller than it was);
// when it goes the usual size is set back, and the pages beyond it are let
// go as soon as they are clean, at the latest when the commit has written
// them. What the file stores does not depend on the cache.

#include <cstdint>

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

class WholeFileCache {
 public:
  static Result<WholeFileCache> hold(Connection& conn);

  WholeFileCache(WholeFileCache&& other) noexcept : conn_(other.conn_), usual_(other.usual_) {
    other.conn_ = nullptr;
  }
  WholeFileCache& operator=(WholeFileCache&&) = delete;
  WholeFileCache(const WholeFileCache&) = delete;
  WholeFileCache& operator=(const WholeFileCache&) = delete;
  ~WholeFileCache();

 private:
  WholeFileCache(Connection& conn, std::int64_t usual) : conn_(&conn), usual_(usual) {}

  Connection* conn_;
  std::int64_t usual_;  // the cache_size setting as it was (pages, or -KiB)
};

}  // namespace tidemarrow::db
