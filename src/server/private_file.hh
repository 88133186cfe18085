#pragma once
// The service's own small files in the data folder: the folder is 0700,
// files are 0600, and a file is replaced whole by writing a fresh temporary
// file beside it, syncing it and renaming it over the old one, so a crash
// leaves either the old or the new content, never a mix.

#include <filesystem>
#include <string_view>

#include "base/result.hh"

namespace tidemarrow::server {

// Creates the folder (and missing ones above it) when it does not exist;
// the folder itself gets mode 0700. An existing folder keeps its mode.
Status ensure_private_folder(const std::filesystem::path& folder);

// Replaces `path` with `content`, mode 0600, through a temporary file in the
// same folder, fsync and rename. On failure `path` is unchanged and the
// temporary file is removed; the error is the operating system's text.
Status write_private_file(const std::filesystem::path& path, std::string_view content);

}  // namespace tidemarrow::server
