#pragma once
// Where the planning database lies in the data folder: "tidemarrow.db";
// a file left under the legacy name "quenvoral.db" (with its "-wal" and
// "-shm" companions) is renamed to it, and a first start with neither may
// take a starting copy shipped in the resource folder.

#include <filesystem>
#include <optional>
#include <string>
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
// Failures carry the operating system's text, but for a data folder that
// exists and takes no new file: that one is read_only_folder_text, before
// anything is moved, copied or opened.
Result<std::filesystem::path> locate_database_file(const std::filesystem::path& data_dir,
                                                   const std::optional<std::filesystem::path>& resource_dir);

// What start-up says of a data folder it may not write in (a read-only
// file system, or no right to create files there).
std::string read_only_folder_text(const std::filesystem::path& data_dir);

// Whether a new file can be made in the existing folder `data_dir`, tried
// with a hidden file that is removed at once: the read-only text when the
// system answers that it is read-only or not ours to write in; any other
// failure is left to the steps that follow, which report their own.
Status require_writable_folder(const std::filesystem::path& data_dir);

}  // namespace tidemarrow::db
