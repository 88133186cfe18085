#pragma once
// Where the planning database lies in the data folder: "tidemarrow.db";
// a file left under the legacy name "quenvoral.db" (with its "-wal" and
// "-shm" companions) is renamed to it, and a first start with neither may
// take a starting copy shipped in the resource folder.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hh"

namespace tidemarrow::db {

inline constexpr std::string_view kDatabaseFileName = "tidemarrow.db";
inline constexpr std::string_view kLegacyDatabaseFileName = "quenvoral.db";
// Relative to the resource folder.
inline constexpr std::string_view kResourceDatabasePath = "data/timeline.db";

// The path of "tidemarrow.db" in `data_dir`, after, when it does not exist
// yet: renaming a legacy "quenvoral.db" and its companions to the current
// names, or else copying "data/timeline.db" from `resource_dir` (when one
// is given and holds it) into place, private (0600) and written whole. The
// path is returned even when there is no file at all: opening creates it.
// Failures carry the operating system's text.
Result<std::filesystem::path> locate_database_file(const std::filesystem::path& data_dir,
                                                   const std::optional<std::filesystem::path>& resource_dir);

}  // namespace tidemarrow::db
