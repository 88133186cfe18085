// Our reader of stored and received JSON text. Unlike the argument parser it
// keeps repeated keys (a record reader refuses them) and byte offsets (errors
// name line and column), and it refuses anything after the top-level value.

#include <charconv>
#include <limits>

#include "base/json/bounded_parse.hh"
#include "base/json/read.hh"

namespace tidemarrow::json {
namespace {

// Recursive-descent parser over one cursor, `i_`. On success a parse method leaves the cursor just
// past what it read, so value offsets can be taken straight from it. The first error is returned
// up through TRY with the cursor and depth left where they were, so an instance serves one parse.
// The text is held as a view and must outlive the parser.
class TextParser {
 public:
  explicit TextParser(std::string_view text) : t_(text) {}

  Result<Value> parse_document() {
    Value v;
    TRY(parse_value(v));
    skip_ws();
    // peek_error counts the offending character, so `1 x` reports column 3.
    if (i_ < t_.size()) return peek_error("trailing characters");
    return v;
  }

 private:
  bool at_end() const { return i_ >= t_.size(); }
  char peek() const { return t_[i_]; }

  void skip_ws() {
    while (i_ < t_.size()) {
      char c = t_[i_];
      // The four whitespace characters JSON allows; anything else, a form feed for instance, is
      // left for the caller to refuse as an unexpected character.
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') ++i_;
      else break;
    }
  }

  // Positioned at what has been consumed so far.
  Error error(const char* msg) const { return Error{std::string(msg) + position_suffix(t_, pos())}; }
  // Positioned at the character looked at but not consumed.
  Error peek_error(const char* msg) const {
    std::uint32_t at = static_cast<std::uint32_t>(std::min(i_ + 1, t_.size()));
    return Error{std::string(msg) + position_suffix(t_, at)};
  }
  std::uint32_t pos() const { return static_cast<std::uint32_t>(i_); }

  Status parse_value(Value& v) {
    skip_ws();
    if (at_end()) return error("EOF while parsing a value");
    // Taken after the leading whitespace, and `end` before any that follows, so the offsets
    // enclose just the value: in ` 12 ` they are 1 and 3.
    v.begin = pos();
    char c = peek();
    switch (c) {
      case 'n': TRY(parse_ident("null")); v.kind = Kind::Null; break;
      case 't': TRY(parse_ident("true")); v.kind = Kind::Bool; v.boolean = true; break;
      case 'f': TRY(parse_ident("false")); v.kind = Kind::Bool; v.boolean = false; break;
      case '"':
        ++i_;
        v.kind = Kind::String;
        TRY(parse_string(v.text));
        break;
      case '[': TRY(parse_array(v)); break;
      case '{': TRY(parse_object(v)); break;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          TRY(parse_number(v));
        } else {
          return peek_error("expected value");
        }
    }
    v.end = pos();
    return {};
  }

  Status parse_ident(std::string_view word) {
    for (char expected : word) {
      if (at_end()) return error("EOF while parsing a value");
      if (peek() != expected) {
        // The wrong character is consumed first so that the position includes it: `nulx` fails at
        // column 4, while `nul` fails at its end with column 3.
        ++i_;
        return error("expected ident");
      }
      ++i_;
    }
    return {};
  }

  Status parse_number(Value& v) {
    std::size_t start = i_;
    // Cleared by a fraction or an exponent even when the value is whole, so 1.0 and 1e2 become
    // Float and an integer field refuses them.
    bool integral = true;
    if (peek() == '-') ++i_;
    if (at_end()) return error("EOF while parsing a value");
    if (peek() == '0') {
      ++i_;
      // A leading zero must stand alone: 0 and 0.5 pass, 01 is refused.
      if (!at_end() && peek() >= '0' && peek() <= '9') return peek_error("invalid number");
    } else if (peek() >= '1' && peek() <= '9') {
      while (!at_end() && peek() >= '0' && peek() <= '9') ++i_;
    } else {
      ++i_;
      return error("invalid number");
    }
    if (!at_end() && peek() == '.') {
      integral = false;
      ++i_;
      if (at_end()) return error("EOF while parsing a value");
      if (!(peek() >= '0' && peek() <= '9')) {
        ++i_;
        return error("invalid number");
      }
      while (!at_end() && peek() >= '0' && peek() <= '9') ++i_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integral = false;
      ++i_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++i_;
      if (at_end()) return error("EOF while parsing a value");
      if (!(peek() >= '0' && peek() <= '9')) {
        ++i_;
        return error("invalid number");
      }
      while (!at_end() && peek() >= '0' && peek() <= '9') ++i_;
    }
    std::string_view digits = t_.substr(start, i_ - start);
    if (integral) {
      // Signed is tried first, so UInt is used only for what does not fit: 9223372036854775807 is
      // Int, 9223372036854775808 is UInt, and 18446744073709551616 falls through to Float. A
      // negative number below the signed range skips the unsigned try and becomes Float too.
      std::int64_t s = 0;
      auto r = std::from_chars(digits.data(), digits.data() + digits.size(), s);
      if (r.ec == std::errc() && r.ptr == digits.data() + digits.size()) {
        v.kind = Kind::Int;
        v.integer = s;
        return {};
      }
      if (digits[0] != '-') {
        std::uint64_t u = 0;
        auto ru = std::from_chars(digits.data(), digits.data() + digits.size(), u);
        if (ru.ec == std::errc() && ru.ptr == digits.data() + digits.size()) {
          v.kind = Kind::UInt;
          v.unsigned_ = u;
          return {};
        }
      }
    }
    // Fractions, exponents and integers too large for 64 bits are floating
    // point. from_chars, unlike strtod, ignores the process locale.
    double d = 0;
    auto rd = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (rd.ec == std::errc::result_out_of_range) {
      // Underflow is a zero, as any JSON reader takes it; overflow is refused.
      bool overflow = digits.find_first_of("eE") == std::string_view::npos ||
                      digits[digits.find_first_of("eE") + 1] != '-';
      // 1e400 is refused here; 1e-400 has a minus after its exponent mark and becomes 0.
      if (overflow) return error("number out of range");
      d = 0;
    } else if (rd.ec != std::errc()) {
      return error("invalid number");
    }
    v.kind = Kind::Float;
    v.floating = d;
    return {};
  }

  Status parse_hex4(std::uint32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) return error("EOF while parsing a string");
      // Consumed before it is checked, so an invalid digit is included in the reported position.
      char c = t_[i_++];
      std::uint32_t d;
      if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
      else return error("invalid escape");
      out = out * 16 + d;
    }
    return {};
  }

  // Appends one code point as one to four UTF-8 bytes. U+00E9 takes the second branch: 0xC0 | 3
  // gives C3 and 0x80 | 0x29 gives A9. Surrogates must be combined or refused before the call,
  // since nothing here checks for them.
  static void append_utf8(std::string& s, std::uint32_t cp) {
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // After the opening quotation mark; consumes the closing one.
  Status parse_string(std::string& out) {
    for (;;) {
      if (at_end()) return error("EOF while parsing a string");
      char c = t_[i_++];
      if (c == '"') return {};
      // JSON requires bytes below 0x20 to be escaped inside strings. The cast keeps bytes from
      // 0x80 up, which belong to multi-byte characters, from comparing as negative where char is
      // signed.
      if (static_cast<unsigned char>(c) < 0x20) return error("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_end()) return error("EOF while parsing a string");
      char e = t_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          TRY(parse_hex4(cp));
          if (cp >= 0xDC00 && cp <= 0xDFFF) return error("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ + 1 >= t_.size() || t_[i_] != '\\' || t_[i_ + 1] != 'u') {
              return error("unexpected end of hex escape");
            }
            i_ += 2;
            std::uint32_t low = 0;
            TRY(parse_hex4(low));
            if (low < 0xDC00 || low > 0xDFFF) return error("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return error("invalid escape");
      }
    }
  }

  Status enter() {
    // `depth_` counts the containers open now, not those seen, because each closing bracket takes
    // one off again; siblings do not add up. The 127th level is accepted and the 128th refused
    // before its contents are parsed. This runs before the bracket is consumed, so peek_error
    // points at the bracket itself.
    if (++depth_ >= kNestingLimit) return peek_error("recursion limit exceeded");
    return {};
  }

  Status parse_array(Value& v) {
    TRY(enter());
    ++i_;  // '['
    v.kind = Kind::Array;
    skip_ws();
    if (at_end()) return error("EOF while parsing a list");
    if (peek() == ']') {
      ++i_;
      --depth_;
      return {};
    }
    for (;;) {
      Value item;
      TRY(parse_value(item));
      v.items.push_back(std::move(item));
      skip_ws();
      if (at_end()) return error("EOF while parsing a list");
      char c = peek();
      if (c == ']') {
        ++i_;
        --depth_;
        return {};
      }
      if (c != ',') return peek_error("expected `,` or `]`");
      ++i_;
      skip_ws();
      // Looked for here because parse_value would otherwise report the bracket as an unexpected
      // value. If the text ends after the comma, the next parse_value reports that instead.
      if (!at_end() && peek() == ']') return peek_error("trailing comma");
    }
  }

  Status parse_object(Value& v) {
    TRY(enter());
    ++i_;  // '{'
    v.kind = Kind::Object;
    skip_ws();
    if (at_end()) return error("EOF while parsing an object");
    if (peek() == '}') {
      ++i_;
      --depth_;
      return {};
    }
    for (;;) {
      skip_ws();
      if (at_end()) return error("EOF while parsing an object");
      if (peek() != '"') return peek_error("key must be a string");
      ++i_;
      Member m;
      TRY(parse_string(m.key));
      // Kept for the record reader, which reports a repeated key just after its closing quotation
      // mark, not after its value.
      m.key_end = pos();
      skip_ws();
      if (at_end()) return error("EOF while parsing an object");
      if (peek() != ':') return peek_error("expected `:`");
      ++i_;
      TRY(parse_value(m.value));
      v.members.push_back(std::move(m));
      skip_ws();
      if (at_end()) return error("EOF while parsing an object");
      char c = peek();
      if (c == '}') {
        ++i_;
        --depth_;
        return {};
      }
      if (c != ',') return peek_error("expected `,` or `}`");
      ++i_;
      skip_ws();
      // Text that ends after the comma passes this test and is reported at the top of the loop as
      // an unfinished object.
      if (!at_end() && peek() == '}') return peek_error("trailing comma");
    }
  }

  std::string_view t_;
  std::size_t i_ = 0;
  int depth_ = 0;
};

}  // namespace

Result<Value> parse_text(std::string_view text) {
  // Offsets are kept in 32 bits, and `end` can equal the text's size, so the size itself must fit;
  // the casts in the parser depend on this check.
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
    return Error{"the JSON text is too large"};
  }
  return TextParser(text).parse_document();
}

}  // namespace tidemarrow::json
