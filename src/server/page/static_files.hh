#pragma once
// The built page, served at "/" from a folder on disk. A request path maps
// to a file inside that folder only: ".." segments, back slashes, NULs and
// anything that resolves (through links) outside the folder are refused.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hh"

namespace tidemarrow::server {

// The page's content security policy. The built page has no inline script
// or style (React's style attributes are set through the DOM, which the
// policy allows), its pictures are its own files or data URLs (stored
// photos are data URLs), and it talks only to the service that served it.
// It is never framed, and takes no <base> and no plugins.
inline constexpr std::string_view kPageContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "frame-ancestors 'none'; base-uri 'none'; object-src 'none'";

// The file for a decoded request path ("/", "/assets/app.js"), or nullopt
// when the path is refused or names no regular file. "/" and any folder
// answer the folder's "index.html". `root` must be canonical.
std::optional<std::filesystem::path> resolve_page_file(const std::filesystem::path& root, std::string_view url_path);

// The Content-Type of a file by its extension; "application/octet-stream"
// for unknown ones.
std::string_view content_type_for(const std::filesystem::path& file);

// The whole file's bytes.
Result<std::string> read_page_file(const std::filesystem::path& file);

}  // namespace tidemarrow::server
