/*
 * Finds a file's MIME type by cutting the extension from the last path segment, lowering its ASCII
 * letters and searching a small table in order.
 */
#include "shell/mime_types.hh"

#include <array>
#include <string>
#include <utility>

namespace tidemarrow::shell {
namespace {

// Extensions are written in lower case without the dot; an entry with capitals would never match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"txt", "text/plain"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wasm", "application/wasm"},
}};

}  // namespace

std::string_view mime_type_for(std::string_view path) {
  // Cutting at the last slash first keeps a dot in a folder name out: "v1.js/data" has no
  // extension. "app.min.JS" gives "js" and so text/javascript, while "file." is opaque.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return kOpaqueMimeType;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return type;
  }
  return kOpaqueMimeType;
}

}  // namespace tidemarrow::shell
