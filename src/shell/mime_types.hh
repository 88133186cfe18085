#pragma once
// The MIME type of a served file, by its extension (any case); an unknown
// extension is served as opaque bytes. The type is bare ("text/css"): the
// web view takes a type with parameters for an unknown one and then refuses
// a style sheet or script served with it. The page's text files are UTF-8.

#include <string_view>

namespace tidemarrow::shell {

inline constexpr std::string_view kOpaqueMimeType = "application/octet-stream";

std::string_view mime_type_for(std::string_view path);

}  // namespace tidemarrow::shell
