/*
 * Turns a requested export name into a path inside the exports folder, and later trims that folder
 * to the newest files. Neither step creates anything: the first only checks and joins, the second
 * only deletes.
 */
#include "server/serve/export_paths.hh"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace tidemarrow::server {

namespace fs = std::filesystem;

fs::path exports_folder_for(const fs::path& data_dir) { return data_dir / std::string(kExportsFolderName); }

Result<fs::path> standalone_export_path(const fs::path& exports_folder, std::string_view requested) {
  constexpr std::size_t kMaxNameBytes = 255;
  const bool plain = !requested.empty() && requested.size() <= kMaxNameBytes && !requested.starts_with('.') &&
                     std::none_of(requested.begin(), requested.end(), [](char c) {
                       // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, fall
                       // below 0x20 and be refused without this cast.
                       const auto byte = static_cast<unsigned char>(c);
                       return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
                     });
  if (!plain) return make_error(std::string(kExportNameRefusedText));
  return exports_folder / std::string(requested);
}

void prune_exports(const fs::path& exports_folder, std::size_t keep) {
  struct Export {
    fs::file_time_type written;
    fs::path path;
  };
  std::vector<Export> exports;
  std::error_code error;
  // With error codes nothing throws: a missing folder ends the loop at once and leaves nothing to
  // prune.
  for (fs::directory_iterator it(exports_folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    if (path.filename().string().starts_with('.')) continue;
    std::error_code look;
    if (!it->is_regular_file(look) || look) continue;
    const fs::file_time_type written = it->last_write_time(look);
    if (look) continue;
    exports.push_back(Export{written, path});
  }
  if (exports.size() <= keep) return;
  std::sort(exports.begin(), exports.end(), [](const Export& a, const Export& b) {
    // Newest first, then the greater name. With keep = 2, a at time 30 and b and c at 20 sort as
    // a, c, b, and b is removed.
    if (a.written != b.written) return a.written > b.written;
    return a.path.filename() > b.path.filename();
  });
  for (std::size_t i = keep; i < exports.size(); ++i) {
    std::error_code ignored;
    fs::remove(exports[i].path, ignored);
  }
}

}  // namespace tidemarrow::server
