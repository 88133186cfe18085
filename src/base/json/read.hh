#pragma once
// Record readers: the two forms of a record (object and array), required,
// defaulted and optional fields, and the exact error texts the page sees.
//
// A record type T opts in by declaring, in its own namespace,
//   Status read_into(const json::Source&, const json::Value&, T&);
// usually written with RecordReader. Top-level entry points:
//   read_argument<T>(nlohmann value)  and  read_text<T>(stored text).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/json/value.hh"
#include "base/result.hh"
#include "base/times.hh"

namespace tidemarrow::json {

// ---- error texts -----------------------------------------------------------

// How a found value is described: "null", "integer `5`", "string \"x\"", ...
std::string describe(const Value& v);
// Shortest round-trip decimal with a decimal point: 3600000.0, 1.5, 1e20.
std::string format_float(double d);

Error invalid_type(const Source& src, const Value& v, std::string_view expected);
Error invalid_value(const Source& src, const Value& v, std::string_view expected);
// `count` is the length reported; `at` is how many bytes were consumed.
Error invalid_length(const Source& src, std::size_t count, std::string_view expected,
                     std::uint32_t at);
Error missing_field(const Source& src, std::string_view key, std::uint32_t at);
Error duplicate_field(const Source& src, std::string_view key, std::uint32_t at);
Error unknown_variant(const Source& src, const Value& v, std::string_view name,
                      const std::vector<std::string_view>& accepted);
// Surplus elements after the last field of an array: a length error for
// arguments, "trailing characters"/"trailing comma" for text.
Error surplus_elements(const Source& src, const Value& array, std::size_t used,
                       std::string_view argument_expected = "fewer elements in array");

// ---- basic field types -------------------------------------------------------

Status read_into(const Source& src, const Value& v, std::string& out);
Status read_into(const Source& src, const Value& v, std::int64_t& out);
Status read_into(const Source& src, const Value& v, std::uint32_t& out);
Status read_into(const Source& src, const Value& v, bool& out);
// Instants and lengths in their number form: the `...Ms` fields.
Status read_into(const Source& src, const Value& v, ZonedMs& out);
Status read_into(const Source& src, const Value& v, UtcMs& out);
Status read_into(const Source& src, const Value& v, Duration& out);

template <class T>
Status read_into(const Source& src, const Value& v, std::vector<T>& out);

// ---- records -----------------------------------------------------------------

enum class FieldKind {
  Required,   // must be present, null refused
  Defaulted,  // may be left out (empty value), null refused
  Optional,   // may be left out, null = absent; must stand in the array form
  // Optional in the object form, and like a defaulted field in the array form:
  // the array may end before it.
  OptionalTrailing,
};

class RecordReader {
 public:
  // `name` without the "struct " prefix, e.g. "Slot".
  RecordReader(const Source& src, const Value& v, std::string_view name);

  template <class T>
  RecordReader& required(std::string_view key, T& out) {
    return add(key, FieldKind::Required, [&out, this](const Value& v) { return read_into(src_, v, out); });
  }
  template <class T>
  RecordReader& defaulted(std::string_view key, T& out) {
    return add(key, FieldKind::Defaulted, [&out, this](const Value& v) { return read_into(src_, v, out); });
  }
  template <class T>
  RecordReader& optional(std::string_view key, std::optional<T>& out,
                         FieldKind kind = FieldKind::Optional) {
    return add(key, kind, [&out, this](const Value& v) -> Status {
      if (v.kind == Kind::Null) {
        out.reset();
        return {};
      }
      T tmp{};
      TRY(read_into(src_, v, tmp));
      out = std::move(tmp);
      return {};
    });
  }

  // The same with the field's own reader, `read(src, value, out)`, for a
  // field whose JSON form is not its type's own (an instant as text).
  template <class T, class Read>
  RecordReader& required_with(std::string_view key, T& out, Read read) {
    return add(key, FieldKind::Required, [&out, read, this](const Value& v) { return read(src_, v, out); });
  }
  template <class T, class Read>
  RecordReader& defaulted_with(std::string_view key, T& out, Read read) {
    return add(key, FieldKind::Defaulted, [&out, read, this](const Value& v) { return read(src_, v, out); });
  }
  template <class T, class Read>
  RecordReader& optional_with(std::string_view key, std::optional<T>& out, Read read) {
    return add(key, FieldKind::Optional, [&out, read, this](const Value& v) -> Status {
      if (v.kind == Kind::Null) {
        out.reset();
        return {};
      }
      T tmp{};
      TRY(read(src_, v, tmp));
      out = std::move(tmp);
      return {};
    });
  }

  // Runs the object or array form over the declared fields.
  Status finish();

  std::string name_text() const;
  std::string array_text() const;

 private:
  struct Field {
    std::string_view key;
    FieldKind kind;
    std::function<Status(const Value&)> read;
  };
  RecordReader& add(std::string_view key, FieldKind kind, std::function<Status(const Value&)> read);
  Status finish_object();
  Status finish_array();

  const Source& src_;
  const Value& v_;
  std::string_view name_;
  std::vector<Field> fields_;
};

// Reads a fixed-size array of unsigned 32-bit numbers ("a tuple of size N").
Status read_u32_tuple(const Source& src, const Value& v, std::uint32_t* out, std::size_t n);

template <class T>
Status read_into(const Source& src, const Value& v, std::vector<T>& out) {
  if (v.kind != Kind::Array) return invalid_type(src, v, "a sequence");
  std::vector<T> items;
  items.reserve(v.items.size());
  for (const Value& item : v.items) {
    T t{};
    TRY(read_into(src, item, t));
    items.push_back(std::move(t));
  }
  out = std::move(items);
  return {};
}

// ---- sources -----------------------------------------------------------------

// An argument value from the command layer's parsed JSON.
Value from_argument(const nlohmann::json& j);
// Stored or received text: exactly one JSON value, whitespace around it.
Result<Value> parse_text(std::string_view text);

template <class T>
Result<T> read_value(const Source& src, const Value& v) {
  T t{};
  TRY(read_into(src, v, t));
  return t;
}

template <class T>
Result<T> read_argument(const nlohmann::json& j) {
  return read_value<T>(Source::argument(), from_argument(j));
}

template <class T>
Result<T> read_text(std::string_view text) {
  TRY_ASSIGN(Value v, parse_text(text));
  return read_value<T>(Source::text(text), v);
}

}  // namespace tidemarrow::json
