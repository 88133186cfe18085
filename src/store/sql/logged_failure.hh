#pragma once
// The database commands log a failure that arises once they hold the lock
// with the tag "db" and return the same text as their error.

#include <utility>

#include "base/error_log.hh"
#include "base/result.hh"

namespace tidemarrow::db {

template <class T>
Result<T> log_db_failure(Result<T> result) {
  if (!result.ok()) log_error(kDbTag, result.error_text());
  return result;
}

}  // namespace tidemarrow::db
