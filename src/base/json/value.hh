#pragma once
// The JSON value that every record reader walks. It comes from one of two
// sources: a command argument (already parsed, keys unique and in byte order)
// or stored/received text (parsed by our own reader, keys in text order with
// repeats kept, and byte offsets kept so errors can name line and column).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidemarrow::json {

enum class Kind { Null, Bool, Int, UInt, Float, String, Array, Object };

struct Member;

struct Value {
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;    // Kind::Int
  std::uint64_t unsigned_ = 0;  // Kind::UInt: above the signed range
  double floating = 0;          // Kind::Float
  std::string text;             // Kind::String
  std::vector<Value> items;     // Kind::Array
  std::vector<Member> members;  // Kind::Object, in source order

  // Byte offsets in the source text: `begin` is the first character of the
  // value, `end` one past its last. Zero for argument values.
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

struct Member {
  std::string key;
  std::uint32_t key_end = 0;  // one past the key's closing quotation mark
  Value value;
};

// Where a value came from. Text sources add " at line L column C" to errors.
class Source {
 public:
  static Source argument() { return Source(); }
  static Source text(std::string_view t) { return Source(t); }

  bool is_text() const { return is_text_; }
  std::string_view text() const { return text_; }

  // An error text, positioned after `consumed` bytes of the text when the
  // source is text (line and column as a streaming reader would report them).
  std::string message(std::string msg, std::uint32_t consumed) const;

 private:
  Source() = default;
  explicit Source(std::string_view t) : text_(t), is_text_(true) {}
  std::string_view text_;
  bool is_text_ = false;
};

// " at line L column C" for the position after `consumed` bytes.
std::string position_suffix(std::string_view text, std::uint32_t consumed);

}  // namespace tidemarrow::json
