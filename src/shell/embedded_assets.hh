#pragma once
// The page, compiled in: one table of files, each a path ("/index.html",
// "/assets/…") and its brotli-compressed bytes, generated at build time from
// the built page folder and sorted by path. A path that is not in the table
// is not served.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hh"

namespace tidemarrow::shell {

struct EmbeddedAsset {
  const char* path;
  const unsigned char* compressed;
  std::size_t compressed_size;
  std::size_t size;  // of the file itself
};

// The generated table (empty when the page was not built).
std::span<const EmbeddedAsset> embedded_assets();
// The folder the table was made from; empty for the empty table.
std::string_view embedded_assets_source();

// The entry of exactly this path in a table sorted by path, or nullptr.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// The file's bytes. Fails when the bytes do not decompress to exactly the
// recorded size.
Result<std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace tidemarrow::shell
