#pragma once
// Consistent copies of the database: "VACUUM INTO" a temporary file beside
// the target (mode 0600), sync it, rename it over the target. The copy is
// one standalone file holding everything committed, the part still in the
// "-wal" file included; a failure leaves the target as it was.

#include <filesystem>

#include "base/result.hh"
#include "readmodel/db_state.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

// Copies the connection's database to `target`, replacing a file there.
// Paths are bound, never written into SQL. Must not run inside a transaction.
Status vacuum_into_place(Connection& conn, const std::filesystem::path& target);

// The database side of the export: under the database lock, copies the
// database to `destination`, creating its folder (and any missing folders
// above it, 0700) first and replacing a file already there. The database
// file itself and its "-wal" and "-shm" companions are refused as targets.
// Which destinations a caller may choose is the caller's business.
Status copy_database_file(DbState& state, const std::filesystem::path& destination);

inline constexpr std::string_view kExportOverDatabase = "The export can't replace the database file itself";

}  // namespace tidemarrow::db
