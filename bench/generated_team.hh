#pragma once
// A generated team for the benchmarks, stored in a temporary database: each
// person has one row of working days ahead, each day framed by Offline time
// (night, lunch, evening) with three tasks, six slots a day in all.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::bench {

inline constexpr int kDaysAhead = 90;

// Ends the benchmark run with `what` and the error.
void must(const Status& s, const char* what);

// The value, or the run ends with `what` and the error.
template <class T>
T must_value(Result<T> result, const char* what) {
  must(result.ok() ? Status() : Status(result.error()), what);
  return std::move(result).value();
}

// A private folder removed with everything in it when it goes.
struct TempFolder {
  std::filesystem::path path;
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

// Person ids are `id_prefix` + index; rows are "row-" + the person id.
// Writes five departments and the people inside one transaction, then lays
// the team out until a re-lay moves nothing; returns the number of slots.
std::size_t store_generated_team(db::Connection& conn, int people, const std::string& id_prefix = "assignee-",
                                 int days = kDaysAhead);

}  // namespace tidemarrow::bench
