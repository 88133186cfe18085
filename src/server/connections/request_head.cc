/*
 * Finds where a request's head and chunked body end in a buffer, and decides from the head's
 * fields how the body is delimited. A caller scans for the head's end first, judges exactly those
 * bytes, and needs the chunk scan only when the verdict's framing is Chunked. Nothing is
 * remembered between calls: input that stops short gives a result with neither `end` nor
 * `malformed` set, and the scan starts over from the first byte once more has arrived.
 */
#include "server/connections/request_head.hh"

#include <algorithm>

#include "base/ascii.hh"
#include "server/reply_mapping.hh"

namespace tidemarrow::server {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The empty framing is what marks a refusal. `text` is kept as a view, so its storage must outlive
// the verdict.
HeadVerdict refused(int status, std::string_view text) { return HeadVerdict{std::nullopt, HeadRefusal{status, text}, std::nullopt}; }

// A decimal number of at most 18 digits (far past any cap), nothing else.
std::optional<std::uint64_t> plain_number(std::string_view text) {
  // 18 digits stay below 10^18, which fits 64 bits, so the loop needs no overflow check. Signs,
  // inner blanks and lists such as "5, 5" fail the digit test.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

HeadScan scan_request_head(std::string_view bytes) {
  std::size_t line_start = 0;
  for (;;) {
    const std::size_t newline = bytes.find('\n', line_start);
    if (newline == std::string_view::npos) return {};
    // The first test also keeps `newline - 1` from reaching before this line, or before the buffer
    // when `line_start` is 0.
    if (newline == line_start || bytes[newline - 1] != '\r') return HeadScan{std::nullopt, true};
    if (newline == line_start + 1) {
      // The empty line: the head ends, unless it is all there is.
      if (line_start == 0) return HeadScan{std::nullopt, true};
      // For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the last line starts at 25 and its newline is at
      // 26, so the end is 27.
      return HeadScan{newline + 1, false};
    }
    line_start = newline + 1;
  }
}

HeadVerdict judge_request_head(std::string_view head, std::uint64_t max_body_bytes) {
  std::optional<std::uint64_t> length;
  int transfer_encodings = 0;
  bool chunked = false;
  std::optional<std::string> forwarded_for;

  // The request line is stepped over, not checked; only its being non-empty matters here.
  std::size_t line_start = head.find("\r\n");
  if (line_start == std::string_view::npos || line_start == 0) return refused(kStatusBadRequest, kMalformedHeadText);
  line_start += 2;
  for (;;) {
    const std::size_t line_end = head.find("\r\n", line_start);
    if (line_end == std::string_view::npos) return refused(kStatusBadRequest, kMalformedHeadText);
    if (line_end == line_start) break;  // the empty line
    const std::string_view line = head.substr(line_start, line_end - line_start);
    line_start = line_end + 2;
    // A line starting with a blank continues the previous one in old HTTP,
    // which the library would read as a header of its own.
    if (is_blank(line.front())) return refused(kStatusBadRequest, kMalformedHeadText);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return refused(kStatusBadRequest, kMalformedHeadText);
    // A blank before the colon would make "Content-Length " a header of its
    // own here and in the library, and a length to a proxy in front.
    const std::string_view raw_name = line.substr(0, colon);
    if (!std::all_of(raw_name.begin(), raw_name.end(), is_token_char)) {
      return refused(kStatusBadRequest, kMalformedHeadText);
    }
    const std::string name = lower_ascii(raw_name);
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (name == "content-length") {
      const std::optional<std::uint64_t> given = plain_number(value);
      if (!given) return refused(kStatusBadRequest, kBadContentLengthText);
      // Repeats are compared as numbers, so "5" and "05" agree.
      if (length && *length != *given) return refused(kStatusBadRequest, kConflictingLengthText);
      length = given;
    } else if (name == "transfer-encoding") {
      ++transfer_encodings;
      chunked = lower_ascii(value) == "chunked";
      // Refusing here means that after the loop `chunked` stands for exactly one such header.
      if (!chunked || transfer_encodings > 1) return refused(kStatusBadRequest, kBadTransferEncodingText);
    } else if (name == "x-forwarded-for") {
      forwarded_for = forwarded_for ? *forwarded_for + "," + std::string(value) : std::string(value);
    }
  }

  if (chunked) {
    // Checked after the loop so that the order of the two headers does not matter.
    if (length) return refused(kStatusBadRequest, kBadTransferEncodingText);
    return HeadVerdict{BodyFraming{BodyFraming::Kind::Chunked, 0}, {}, std::move(forwarded_for)};
  }
  // A length equal to the cap passes. A chunked body declares no total, so the cap is not applied
  // to it here.
  if (length && *length > max_body_bytes) return refused(kStatusPayloadTooLarge, status_text(kStatusPayloadTooLarge));
  return HeadVerdict{BodyFraming{BodyFraming::Kind::Length, length.value_or(0)}, {}, std::move(forwarded_for)};
}

// Walks from size line to size line: in "5\r\nhello\r\n0\r\n\r\n" `at` goes 0, 3, 8, 10, 13, and
// the end is 15.
ChunkedScan scan_chunked_body(std::string_view bytes) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t line_end = bytes.find("\r\n", at);
    if (line_end == std::string_view::npos) return {};
    std::string_view size_text = bytes.substr(at, line_end - at);
    // Drops a chunk extension; without a ';' `find` gives npos and the whole line stays.
    size_text = size_text.substr(0, size_text.find(';'));
    size_text = trimmed(size_text);
    // 15 hex digits are far past any cap and cannot overflow.
    if (size_text.empty() || size_text.size() > 15) return ChunkedScan{std::nullopt, true};
    std::uint64_t size = 0;
    for (const char c : size_text) {
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return ChunkedScan{std::nullopt, true};
      size = size * 16 + static_cast<std::uint64_t>(digit);
    }
    at = line_end + 2;
    // The last chunk has no data and no CR LF of its own, so the next line is already a trailer or
    // the empty line.
    if (size == 0) break;
    // Compares against what remains, as `at` never passes the buffer's end; the 2 is the CR LF
    // after the data.
    if (bytes.size() - at < size + 2) return {};
    at += static_cast<std::size_t>(size);
    if (bytes.substr(at, 2) != "\r\n") return ChunkedScan{std::nullopt, true};
    at += 2;
  }
  // Trailer lines, up to the empty one.
  for (;;) {
    const std::size_t line_end = bytes.find("\r\n", at);
    if (line_end == std::string_view::npos) return {};
    if (line_end == at) return ChunkedScan{line_end + 2, false};
    at = line_end + 2;
  }
}

}  // namespace tidemarrow::server
