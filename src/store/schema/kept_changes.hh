#pragma once
// The change log behind the kept timeline: temporary triggers on the
// working connection record which rows of the timeline a write touched, so
// that no write operation has to report its own changes. A slot write
// records the row and person it left and the row and person it reached (a
// move between rows touches both); a write to the people, departments, rows
// or comments records that table. Writes by other connections to the same
// file are not seen by the triggers; the database's data version tells of
// them instead.

#include <cstdint>
#include <set>
#include <string>

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

// What the writes since the last drain touched.
struct KeptChanges {
  // Stored row ids of the slots written (empty for slots without a row).
  std::set<std::string, std::less<>> rows;
  // The laying groups of those slots: the row id, or the person's id for a
  // slot without a row.
  std::set<std::string, std::less<>> groups;
  bool people = false;
  bool teams = false;
  bool person_rows = false;
  bool comments = false;

  bool empty() const { return rows.empty() && groups.empty() && !people && !teams && !person_rows && !comments; }
};

// Creates the log table and its triggers when they are missing. Fails when
// the timeline's tables are not there yet.
Status install_change_log(Connection& conn);

// Whether the log table and every one of its triggers exist.
Result<bool> change_log_installed(Connection& conn);

// Moves the recorded changes into `into` and empties the log.
Status drain_change_log(Connection& conn, KeptChanges& into);

// The two counters that tell of writes the triggers cannot see: the data
// version (moves when another connection commits) and the schema version
// (moves when a table is created, changed or dropped).
struct FileVersions {
  std::int64_t data = -1;
  std::int64_t schema = -1;
  bool operator==(const FileVersions&) const = default;
};
Result<FileVersions> read_file_versions(Connection& conn);

}  // namespace tidemarrow::db
