/*
 * Places exports in one folder under the data folder and turns a requested name into a path there,
 * or an error: "a.csv" passes, "../a.csv" does not.
 */
#include "server/export_paths.hh"

#include <algorithm>
#include <string>

namespace tidemarrow::server {

namespace fs = std::filesystem;

fs::path exports_folder_for(const fs::path& data_dir) { return data_dir / std::string(kExportsFolderName); }

Result<fs::path> standalone_export_path(const fs::path& exports_folder, std::string_view requested) {
  constexpr std::size_t kMaxNameBytes = 255;
  const bool plain = !requested.empty() && requested.size() <= kMaxNameBytes && !requested.starts_with('.') &&
                     std::none_of(requested.begin(), requested.end(), [](char c) {
                       // Where char is signed, UTF-8 bytes from 0x80 up would be negative and
                       // count as control characters.
                       const auto byte = static_cast<unsigned char>(c);
                       return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
                     });
  if (!plain) return make_error(std::string(kExportNameRefusedText));
  return exports_folder / std::string(requested);
}

}  // namespace tidemarrow::server
