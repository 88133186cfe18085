#pragma once
// Decoders for the tests of compressed replies: the client's side of gzip
// and zstd, written against the libraries directly.

#include <zlib.h>
#include <zstd.h>

#include <optional>
#include <string>
#include <string_view>

namespace tidemarrow::server::testing {

// nullopt when the bytes are not one whole gzip stream.
inline std::optional<std::string> gunzip(std::string_view bytes) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[64 * 1024];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  return whole ? std::optional<std::string>(out) : std::nullopt;
}

// nullopt when the bytes are not whole zstd frames.
inline std::optional<std::string> unzstd(std::string_view bytes) {
  ZSTD_DCtx* context = ZSTD_createDCtx();
  ZSTD_inBuffer input{bytes.data(), bytes.size(), 0};
  std::string out;
  char buffer[64 * 1024];
  std::size_t left = 1;
  while (input.pos < input.size || left != 0) {
    ZSTD_outBuffer output{buffer, sizeof buffer, 0};
    left = ZSTD_decompressStream(context, &output, &input);
    if (ZSTD_isError(left) || (output.pos == 0 && input.pos == input.size && left != 0)) {
      ZSTD_freeDCtx(context);
      return std::nullopt;
    }
    out.append(buffer, output.pos);
  }
  ZSTD_freeDCtx(context);
  return out;
}

}  // namespace tidemarrow::server::testing
