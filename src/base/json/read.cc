/*
 * Turns Value nodes into typed fields and words the errors when they do not fit. A record's reader
 * declares its fields in order, then finish() picks the object or array form and runs the stored
 * field readers, stopping at the first failure. Scalar readers check the kind before they write,
 * so a failed one leaves its target unchanged. The error builders send their text through
 * Source::message, which adds a position for text sources and ignores the offset for arguments.
 */
#include "base/json/read.hh"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tidemarrow::json {
namespace {

std::string quote_debug(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    // Taken as unsigned so that bytes of multi-byte characters (0x80 and up) compare above 0x20
    // and are copied as they are, not escaped as control characters.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string tick(std::string_view s) { return "`" + std::string(s) + "`"; }

// Where a value error is reported in text: after the value, except that an
// array or object is refused before it is entered.
std::uint32_t type_error_position(const Value& v) {
  return (v.kind == Kind::Array || v.kind == Kind::Object) ? v.begin : v.end;
}

}  // namespace

std::string format_float(double d) {
  if (!std::isfinite(d)) return d != d ? "NaN" : (d > 0 ? "inf" : "-inf");
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, r.ptr);
  // to_chars writes a signed exponent of at least two digits, so 1e-7 comes out as "1e-07": the
  // mantissa is "1", the sign is remembered and stripped, and the leading zero is dropped, giving
  // "1e-7".
  std::size_t e = s.find('e');
  if (e != std::string::npos) {
    std::string mantissa = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool negative = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
    while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
    return mantissa + "e" + (negative ? "-" : "") + exp;
  }
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

std::string describe(const Value& v) {
  switch (v.kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "boolean " + tick(v.boolean ? "true" : "false");
    case Kind::Int: return "integer " + tick(std::to_string(v.integer));
    case Kind::UInt: return "integer " + tick(std::to_string(v.unsigned_));
    case Kind::Float: return "floating point " + tick(format_float(v.floating));
    case Kind::String: return "string " + quote_debug(v.text);
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "null";
}

Error invalid_type(const Source& src, const Value& v, std::string_view expected) {
  return Error{src.message("invalid type: " + describe(v) + ", expected " + std::string(expected),
                           type_error_position(v))};
}

Error invalid_value(const Source& src, const Value& v, std::string_view expected) {
  return Error{src.message("invalid value: " + describe(v) + ", expected " + std::string(expected), v.end)};
}

Error invalid_length(const Source& src, std::size_t count, std::string_view expected, std::uint32_t at) {
  return Error{src.message("invalid length " + std::to_string(count) + ", expected " + std::string(expected), at)};
}

Error missing_field(const Source& src, std::string_view key, std::uint32_t at) {
  return Error{src.message("missing field " + tick(key), at)};
}

Error duplicate_field(const Source& src, std::string_view key, std::uint32_t at) {
  return Error{src.message("duplicate field " + tick(key), at)};
}

Error unknown_variant(const Source& src, const Value& v, std::string_view name,
                      const std::vector<std::string_view>& accepted) {
  std::string msg = "unknown variant " + tick(name) + ", expected one of ";
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    if (i) msg += ", ";
    msg += tick(accepted[i]);
  }
  return Error{src.message(std::move(msg), v.end)};
}

Error surplus_elements(const Source& src, const Value& array, std::size_t used,
                       std::string_view argument_expected) {
  // `array` must hold more than `used` elements, since items[used] is read below. Text is reported
  // one byte into the first surplus element: for [1,2,3] with two used, after 6 bytes.
  if (!src.is_text()) return invalid_length(src, array.items.size(), argument_expected, 0);
  // A trailing comma never gets this far: the text reader refuses it.
  return Error{src.message("trailing characters", array.items[used].begin + 1)};
}

Status read_into(const Source& src, const Value& v, std::string& out) {
  if (v.kind != Kind::String) return invalid_type(src, v, "a string");
  out = v.text;
  return {};
}

Status read_into(const Source& src, const Value& v, std::int64_t& out) {
  switch (v.kind) {
    case Kind::Int: out = v.integer; return {};
    // Both sources use UInt only above the signed range, so this is an integer that cannot fit,
    // not a wrong type. A float such as 5.0 falls to the default and is refused by type.
    case Kind::UInt: return invalid_value(src, v, "i64");
    default: return invalid_type(src, v, "i64");
  }
}

namespace {

template <class T>
Status read_ms(const Source& src, const Value& v, T& out) {
  std::int64_t ms = 0;
  TRY(read_into(src, v, ms));
  out = T(ms);
  return {};
}

}  // namespace

Status read_into(const Source& src, const Value& v, ZonedMs& out) { return read_ms(src, v, out); }
Status read_into(const Source& src, const Value& v, UtcMs& out) { return read_ms(src, v, out); }
Status read_into(const Source& src, const Value& v, Duration& out) { return read_ms(src, v, out); }

Status read_into(const Source& src, const Value& v, std::uint32_t& out) {
  switch (v.kind) {
    case Kind::Int:
      // 4294967295 is the last value accepted. The range is checked in 64 bits before the cast,
      // which would otherwise wrap 4294967296 to 0.
      if (v.integer < 0 || v.integer > std::numeric_limits<std::uint32_t>::max()) return invalid_value(src, v, "u32");
      out = static_cast<std::uint32_t>(v.integer);
      return {};
    case Kind::UInt: return invalid_value(src, v, "u32");
    default: return invalid_type(src, v, "u32");
  }
}

Status read_into(const Source& src, const Value& v, bool& out) {
  if (v.kind != Kind::Bool) return invalid_type(src, v, "a boolean");
  out = v.boolean;
  return {};
}

// `out` must have room for `n` numbers. The elements that are present are read before the length
// is checked, so with n = 3 the array [1, "x"] fails on the type of "x", not on its length, and
// out[0] is already written.
Status read_u32_tuple(const Source& src, const Value& v, std::uint32_t* out, std::size_t n) {
  const std::string expected = "a tuple of size " + std::to_string(n);
  if (v.kind != Kind::Array) return invalid_type(src, v, expected);
  std::size_t have = std::min(n, v.items.size());
  for (std::size_t i = 0; i < have; ++i) TRY(read_into(src, v.items[i], out[i]));
  if (v.items.size() < n) return invalid_length(src, v.items.size(), expected, v.end);
  if (v.items.size() > n) return surplus_elements(src, v, n);
  return {};
}

// Keeps references to `src` and `v` and a view of `name`, so what they refer to must outlive the
// reader. The field readers added later capture `this`, so the reader must not be copied or moved
// before finish() runs.
RecordReader::RecordReader(const Source& src, const Value& v, std::string_view name)
    : src_(src), v_(v), name_(name) {}

RecordReader& RecordReader::add(std::string_view key, FieldKind kind, std::function<Status(const Value&)> read) {
  // Declaration order matters: it is the element order of the array form and the order in which
  // missing fields are looked for. `key` is held as a view.
  fields_.push_back(Field{key, kind, std::move(read)});
  return *this;
}

std::string RecordReader::name_text() const { return "struct " + std::string(name_); }

std::string RecordReader::array_text() const {
  return name_text() + " with " + std::to_string(fields_.size()) + (fields_.size() == 1 ? " element" : " elements");
}

Status RecordReader::finish() {
  if (v_.kind == Kind::Object) return finish_object();
  if (v_.kind == Kind::Array) return finish_array();
  return invalid_type(src_, v_, name_text());
}

// Values are read in source order, so a bad value or a repeated field is reported before a missing
// one. Absent fields that are not required leave their targets untouched.
Status RecordReader::finish_object() {
  std::vector<bool> seen(fields_.size(), false);
  for (const Member& m : v_.members) {
    std::size_t k = 0;
    while (k < fields_.size() && fields_[k].key != m.key) ++k;
    if (k == fields_.size()) continue;  // unknown keys are skipped, whatever they hold
    if (seen[k]) return duplicate_field(src_, m.key, m.key_end);
    seen[k] = true;
    TRY(fields_[k].read(m.value));
  }
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    if (!seen[k] && fields_[k].kind == FieldKind::Required) return missing_field(src_, fields_[k].key, v_.end);
  }
  return {};
}

// Elements match fields by place. With fields Required, Optional, Defaulted, a one-element array
// fails with length 1 because the Optional must stand, while [1, null] may end there and the third
// target keeps what it held.
Status RecordReader::finish_array() {
  const std::size_t n = v_.items.size();
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    if (k < n) {
      TRY(fields_[k].read(v_.items[k]));
      continue;
    }
    // The array ended: fields that may be left off take their empty values;
    // the first one that may not is reported by its place.
    FieldKind kind = fields_[k].kind;
    if (kind == FieldKind::Required || kind == FieldKind::Optional) {
      return invalid_length(src_, k, array_text(), v_.end);
    }
  }
  if (n > fields_.size()) return surplus_elements(src_, v_, fields_.size());
  return {};
}

}  // namespace tidemarrow::json
