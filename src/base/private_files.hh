#pragma once
// The file rules of the data folder: folders this program creates are 0700,
// files it creates are 0600, and a whole file is put in place by writing a
// temporary file beside it, syncing it and renaming it over the target.
// Failures carry the operating system's own text.

#include <filesystem>
#include <string>

#include "base/result.hh"

namespace tidemarrow {

inline constexpr std::filesystem::perms kPrivateFolderMode = std::filesystem::perms::owner_all;
inline constexpr std::filesystem::perms kPrivateFileMode =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// strerror's text for an errno value.
std::string os_error_text(int error_number);

// Creates the folder and any missing folders above it, each new one 0700.
// Folders that already exist keep their mode.
Status create_private_folders(const std::filesystem::path& folder);

// Creates `path` as an empty file with mode 0600 when no file of that name
// exists: true when this call created it, false when one was already there
// (it is left as it is).
Result<bool> create_private_file(const std::filesystem::path& path);

// Flushes a file's content, or a folder's entries, to the disk.
Status sync_path(const std::filesystem::path& path);

// Renames `from` over `to` and makes the rename durable by syncing the
// folder that holds `to`.
Status rename_into_place(const std::filesystem::path& from, const std::filesystem::path& to);

// A name in the folder of `target` that no file has yet, created empty with
// mode 0600: "." + the target's name + ".tmp-" + a random suffix. It begins
// with a dot and does not end in ".db", so nothing takes it for a database
// or a backup.
Result<std::filesystem::path> create_temporary_beside(const std::filesystem::path& target);

}  // namespace tidemarrow
