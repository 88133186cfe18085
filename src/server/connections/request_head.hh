#pragma once
// The head of an HTTP request (request line and header lines), judged
// before the HTTP library reads it: where the body ends must be certain, or
// the next request on the connection could be read out of this one's body.
// So a head is refused when
// - a line ends without CR LF, or a header line is folded, has no colon or
//   a name with blanks (the library, or a proxy in front, would read such a
//   line another way than this reader);
// - Content-Length is not a plain number, or two of them differ (400);
// - Transfer-Encoding is anything but a single "chunked", or comes with a
//   Content-Length (400);
// - the declared length is over the body cap (413), answered at once
//   instead of after reading the body.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidemarrow::server {

inline constexpr int kStatusHeadTooLarge = 431;

inline constexpr std::string_view kMalformedHeadText = "Malformed request head";
inline constexpr std::string_view kBadContentLengthText = "Invalid Content-Length";
inline constexpr std::string_view kConflictingLengthText = "Conflicting Content-Length headers";
inline constexpr std::string_view kBadTransferEncodingText = "Unsupported Transfer-Encoding";
inline constexpr std::string_view kHeadTooLargeText = "Request head too large";
inline constexpr std::string_view kMalformedChunksText = "Malformed chunked body";

// How a request's body is delimited.
struct BodyFraming {
  enum class Kind { Length, Chunked };
  Kind kind = Kind::Length;
  std::uint64_t length = 0;  // Kind::Length; 0 for no body
};

struct HeadRefusal {
  int status = 400;
  std::string_view text;
};

struct HeadVerdict {
  std::optional<BodyFraming> framing;  // set when the head is accepted
  HeadRefusal refusal;                 // otherwise
  // X-Forwarded-For, its lines joined by commas; only a trusted proxy's is
  // ever believed (`client_address.hh`).
  std::optional<std::string> forwarded_for;
};

// Where the head in `bytes` ends (one past its empty line), when it is
// complete; a malformed line ends the scan early as a refusal. `bytes`
// starts at the request line.
struct HeadScan {
  std::optional<std::size_t> end;
  bool malformed = false;
};
HeadScan scan_request_head(std::string_view bytes);

// `head` is a complete head as scanned, empty line included.
HeadVerdict judge_request_head(std::string_view head, std::uint64_t max_body_bytes);

// Where a chunked body in `bytes` ends (one past the empty line after its
// last chunk and trailers), when it is all there; a chunk size that is not
// hex, or a chunk not followed by CR LF, is malformed.
struct ChunkedScan {
  std::optional<std::size_t> end;
  bool malformed = false;
};
ChunkedScan scan_chunked_body(std::string_view bytes);

}  // namespace tidemarrow::server
