#pragma once
// Compressed replies. A timeline answer runs to megabytes of JSON and
// shrinks about tenfold, so over a real network compressing it is worth
// far more than its cost; a small answer is sent as it is.
//
//   ReplyEncoding e = choose_reply_encoding(accept_encoding_header, body_size);
//   Result<std::string> bytes = encode_reply(e, {opening, text, closing});
//
// Both codings run at their fastest settings: the point is the network,
// not the last percent of size.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"

namespace tidemarrow::server {

enum class ReplyEncoding { Identity, Gzip, Zstd };

// Bodies up to this size go out as they are: compressing them saves the
// client next to nothing.
inline constexpr std::size_t kCompressAboveBytes = 64 * 1024;

// The zlib and zstd levels: the fastest of each, measured in the service
// path benchmark against the cost of writing the snapshot.
inline constexpr int kGzipLevel = 1;
inline constexpr int kZstdLevel = 1;

// "gzip", "zstd"; nullopt for identity (no Content-Encoding header).
std::optional<std::string_view> content_encoding_name(ReplyEncoding encoding);

// The coding for a body of `body_size` bytes under the request's
// Accept-Encoding value (all of its header lines joined by commas; nullopt
// when it sent none). The acceptable coding with the highest weight wins;
// between equal weights zstd goes before gzip (smaller and faster). "q=0"
// refuses a coding, "*" stands for every coding not named, "x-gzip" is
// gzip. Identity when nothing we offer is acceptable, or the body is small.
ReplyEncoding choose_reply_encoding(std::optional<std::string_view> accept_encoding, std::size_t body_size);

// The body made of `pieces` in turn, compressed as one stream.
Result<std::string> encode_reply(ReplyEncoding encoding, std::initializer_list<std::string_view> pieces);
Result<std::string> encode_reply(ReplyEncoding encoding, const std::vector<std::string_view>& pieces);

}  // namespace tidemarrow::server
