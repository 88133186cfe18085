/*
 * Appends single JSON tokens to the caller's string and keeps no record of nesting, so the caller
 * must place commas, colons and brackets itself.
 */
#include "base/json/write.hh"

#include <charconv>

namespace tidemarrow::json {

void append_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the pending run of characters that need no escape
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Copies the characters before the one to escape in a single append; `run` then skips that
    // character, so what remains after the loop is the unescaped tail.
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0x0f];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void append_int(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_count(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_time(std::string& out, std::int64_t ms) {
  // The two extra places hold the quotation marks.
  char buf[kMostTimeTextChars + 2];
  buf[0] = '"';
  char* end = write_iso_ms(buf + 1, ms);
  *end++ = '"';
  out.append(buf, end);
}

}  // namespace tidemarrow::json
