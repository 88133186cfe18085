/*
 * Turns a failed HTTP answer into message text, and a 429's header into a wait in seconds. The
 * error text starts as the body, made valid UTF-8 before it is parsed as JSON, and gives way to
 * the first error's message when one is found. Malformed input is no error here: it falls back to
 * the body as text or to the default wait.
 */
#include "asana/error_texts.hh"

#include <unicode/utf8.h>

#include "base/json/read.hh"

namespace tidemarrow::asana {
namespace {

constexpr std::uint64_t kDefaultWait = 10;
constexpr std::uint64_t kLongestWait = 60;

std::string_view trim_ascii_white_space(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int32_t>(bytes.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 cp = 0;
    // U8_NEXT moves i past what it read, valid or not, so the loop always advances; an ill-formed
    // sequence leaves cp negative.
    U8_NEXT(data, i, length, cp);
    if (cp < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

std::string asana_error_text(long status, const HttpResponse& answer) {
  std::string body;
  if (!answer.body_at_limit && answer.body.size() <= kErrorBodyLimit) body = utf8_lossy(answer.body);

  std::string message = body;
  Result<json::Value> parsed = json::parse_text(body);
  if (parsed.ok() && parsed->kind == json::Kind::Object) {
    for (const json::Member& m : parsed->members) {
      // Only the first "errors" member and its first item count; in any other shape the message
      // stays the whole body.
      if (m.key != "errors") continue;
      const json::Value& errors = m.value;
      if (errors.kind == json::Kind::Array && !errors.items.empty() && errors.items[0].kind == json::Kind::Object) {
        for (const json::Member& e : errors.items[0].members) {
          if (e.key == "message" && e.value.kind == json::Kind::String) {
            message = e.value.text;
            break;
          }
        }
      }
      break;
    }
  }
  return "Asana error " + std::to_string(status) + ": " + message;
}

std::uint64_t parse_retry_after(const HttpResponse& answer) {
  const std::string* header = answer.header("Retry-After");
  if (header == nullptr) return kDefaultWait;
  for (char c : *header) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7e)) return kDefaultWait;
  }
  std::string_view value = trim_ascii_white_space(*header);
  // One plus sign is dropped: "+5" gives 5, while "++5" and "-5" give 10.
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return kDefaultWait;
  std::uint64_t seconds = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return kDefaultWait;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying so that seconds cannot wrap: 18446744073709551615 still fits and
    // is cut to 60, while 18446744073709551616 returns 10.
    if (seconds > (UINT64_MAX - digit) / 10) return kDefaultWait;
    seconds = seconds * 10 + digit;
  }
  return seconds < kLongestWait ? seconds : kLongestWait;
}

}  // namespace tidemarrow::asana
