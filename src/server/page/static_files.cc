/*
 * Turns a request path into a file on disk in two stages: the text is checked segment by segment,
 * then the joined path is resolved through links and must still lie under the root. The type
 * lookup and the read do no such checks themselves, so they are meant to be given the path that
 * resolving returned.
 */
#include "server/page/static_files.hh"

#include <array>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "base/ascii.hh"

namespace tidemarrow::server {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIndexFile = "index.html";

// Every segment a plain name: no "..", no ".", nothing a file system or a
// later decoding could read as a separator.
bool path_is_plain(std::string_view url_path) {
  if (!url_path.starts_with('/')) return false;
  if (url_path.find('\\') != std::string_view::npos || url_path.find('\0') != std::string_view::npos) return false;
  std::size_t start = 1;
  // The bound includes the end, so a trailing slash yields one last empty segment. Empty segments
  // pass here and are skipped when the path is joined.
  while (start <= url_path.size()) {
    std::size_t end = url_path.find('/', start);
    if (end == std::string_view::npos) end = url_path.size();
    const std::string_view segment = url_path.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

// Compares whole path components, so with root /srv/page the path /srv/page-old is outside, which
// a plain text prefix test would let in. The root itself counts as inside.
bool is_inside(const fs::path& root, const fs::path& candidate) {
  auto r = root.begin();
  auto c = candidate.begin();
  for (; r != root.end(); ++r, ++c) {
    if (c == candidate.end() || *r != *c) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> resolve_page_file(const fs::path& root, std::string_view url_path) {
  if (!path_is_plain(url_path)) return std::nullopt;
  fs::path candidate = root;
  std::size_t start = 1;
  while (start < url_path.size()) {
    std::size_t end = url_path.find('/', start);
    if (end == std::string_view::npos) end = url_path.size();
    // Skipping empty segments makes "/a//b" the same as "/a/b".
    if (end > start) candidate /= std::string(url_path.substr(start, end - start));
    start = end + 1;
  }
  std::error_code ec;
  // A path that does not exist simply counts as no folder here; canonical then reports it through
  // ec.
  if (fs::is_directory(candidate, ec)) candidate /= std::string(kIndexFile);
  // Links are followed, then the real place must still be inside the root.
  const fs::path real = fs::canonical(candidate, ec);
  if (ec || !is_inside(root, real) || !fs::is_regular_file(real, ec)) return std::nullopt;
  return real;
}

std::string_view content_type_for(const fs::path& file) {
  // The size must equal the number of rows: a spare slot would hold an empty extension and match
  // files that have none.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "application/xml"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
  }};
  // Only the last extension counts, dot included: "app.js.map" looks up ".map", and "LOGO.PNG"
  // finds ".png".
  const std::string extension = lower_ascii(file.extension().string());
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return type;
  }
  return "application/octet-stream";
}

Result<std::string> read_page_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return make_error("could not open " + file.filename().string());
  std::ostringstream bytes;
  // An empty file sets the fail bit on bytes, which is not tested, so it gives an empty string and
  // no error.
  bytes << in.rdbuf();
  if (in.bad()) return make_error("could not read " + file.filename().string());
  return std::move(bytes).str();
}

}  // namespace tidemarrow::server
