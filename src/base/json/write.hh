#pragma once
// The compact JSON writer: every key, in the record's own order, appended
// straight to a string (hot writers like the snapshot never build a tree).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time_text.hh"
#include "base/times.hh"

namespace tidemarrow::json {

// A JSON string literal: \" \\ \b \t \n \f \r, other controls as \u00xx.
void append_string(std::string& out, std::string_view s);
void append_int(std::string& out, std::int64_t v);
void append_count(std::string& out, std::uint64_t v);
// An instant as its quoted text form; nothing in that text needs escaping.
void append_time(std::string& out, std::int64_t ms);
inline void append_bool(std::string& out, bool v) { out += v ? "true" : "false"; }

// Writes one object: `{"a":1,"b":"x"}`. Distinct method names keep a string
// literal from ever binding to the boolean overload.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  ObjectWriter& text(std::string_view key, std::string_view v) {
    append_string(begin(key), v);
    return *this;
  }
  ObjectWriter& optional_text(std::string_view key, const std::optional<std::string>& v) {
    if (v) append_string(begin(key), *v); else begin(key) += "null";
    return *this;
  }
  // An instant in its text form.
  ObjectWriter& time(std::string_view key, ZonedMs t) {
    append_time(begin(key), t.ms());
    return *this;
  }
  ObjectWriter& time(std::string_view key, UtcMs t) {
    append_time(begin(key), t.ms());
    return *this;
  }
  // The same, or the empty text for none.
  ObjectWriter& time_or_empty(std::string_view key, const std::optional<ZonedMs>& t) {
    if (t) append_time(begin(key), t->ms()); else begin(key) += "\"\"";
    return *this;
  }
  ObjectWriter& integer(std::string_view key, std::int64_t v) {
    append_int(begin(key), v);
    return *this;
  }
  ObjectWriter& count(std::string_view key, std::uint64_t v) {
    append_count(begin(key), v);
    return *this;
  }
  ObjectWriter& boolean(std::string_view key, bool v) {
    append_bool(begin(key), v);
    return *this;
  }
  ObjectWriter& null(std::string_view key) {
    begin(key) += "null";
    return *this;
  }
  // Any value written by `write(out)`.
  template <class F>
  ObjectWriter& value(std::string_view key, F&& write) {
    write(begin(key));
    return *this;
  }
  void close() { out_ += '}'; }

 private:
  std::string& begin(std::string_view key) {
    if (!first_) out_ += ',';
    first_ = false;
    append_string(out_, key);
    out_ += ':';
    return out_;
  }
  std::string& out_;
  bool first_ = true;
};

// A JSON array of elements, each written by `write_one(out, element)`.
template <class T, class F>
void append_array(std::string& out, const std::vector<T>& items, F&& write_one) {
  out += '[';
  bool first = true;
  for (const T& item : items) {
    if (!first) out += ',';
    first = false;
    write_one(out, item);
  }
  out += ']';
}

inline void append_string_array(std::string& out, const std::vector<std::string>& items) {
  append_array(out, items, [](std::string& o, const std::string& s) { append_string(o, s); });
}

}  // namespace tidemarrow::json
