#include "shell/embedded_assets.hh"

#include <brotli/decode.h>

#include <algorithm>

namespace tidemarrow::shell {

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  auto it = std::lower_bound(table.begin(), table.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return std::string_view(a.path) < p; });
  if (it == table.end() || std::string_view(it->path) != path) return nullptr;
  return &*it;
}

Result<std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  std::size_t decoded = asset.size;
  // One extra byte of room would hide an entry that decodes to more than its
  // recorded size; BrotliDecoderDecompress fails on it instead.
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      asset.compressed_size, asset.compressed, &decoded, reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    return make_error(std::string("The embedded file ") + asset.path + " is damaged");
  }
  return out;
}

}  // namespace tidemarrow::shell
