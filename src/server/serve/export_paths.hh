#pragma once
// Where a standalone command service writes a database export: only inside
// the `exports/` folder of its data folder, never at a path a client
// chooses. (The desktop app's embedded service writes to the path its own
// save dialog chose instead.)

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "base/result.hh"

namespace tidemarrow::server {

inline constexpr std::string_view kExportsFolderName = "exports";
inline constexpr std::string_view kExportNameRefusedText = "An export can only be written into the service's exports folder";

// `<data folder>/exports`.
std::filesystem::path exports_folder_for(const std::filesystem::path& data_dir);

// The file in `exports_folder` for a requested export name. The name must
// be a plain file name: not empty, at most 255 bytes, no '/' or '\\', no
// NUL or other control character, not starting with '.' (which also rules
// out "." and ".." and the temporary files written beside an export).
// Anything else, a path above all, is refused with
// kExportNameRefusedText.
Result<std::filesystem::path> standalone_export_path(const std::filesystem::path& exports_folder,
                                                     std::string_view requested);

// The exports a standalone service keeps: the newest this many.
inline constexpr std::size_t kExportsKept = 10;

// Removes all but the newest `keep` exports of the folder: its regular
// files whose names do not start with '.' (temporary files of an export in
// progress are left alone), newest by modification time, ties broken by
// name. A file that cannot be looked at or removed is skipped.
void prune_exports(const std::filesystem::path& exports_folder, std::size_t keep = kExportsKept);

}  // namespace tidemarrow::server
