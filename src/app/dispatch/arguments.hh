#pragma once
// A call's arguments and how one argument is decoded by its key, with the
// exact error texts the page sees:
//   invalid args `key` for command `name`: <reason>
// where the reason is the reader's own text, or
//   command name missing required key key
// for a required key that is absent.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json/read.hh"
#include "base/result.hh"

namespace tidemarrow::dispatch {

inline constexpr std::string_view kArgumentsTooDeepText = "The arguments are nested too deeply";

// One call's arguments: normally a parsed JSON value (an object keyed by
// argument name), or a raw-bytes payload, from which no argument decodes.
class Arguments {
 public:
  Arguments() : value_(nlohmann::json::object()) {}
  static Arguments from_json(nlohmann::json value) { return Arguments(std::move(value), false); }
  static Arguments bytes_payload() { return Arguments(nlohmann::json(), true); }
  // The whole text parsed at once (the last of repeated keys wins). Empty
  // text is no arguments; text that is not JSON carries no JSON value and is
  // answered like a raw-bytes payload; text nested past the JSON nesting
  // limit fails with `kArgumentsTooDeepText`.
  static Result<Arguments> parse_text(std::string_view text);
  // As `parse_text`, with text nested too deeply taken as a raw-bytes payload.
  static Arguments from_text(std::string_view text);

  bool is_bytes_payload() const { return bytes_; }
  // The value under `key`; nullptr when it is absent, or when the arguments
  // are not an object.
  const nlohmann::json* find(std::string_view key) const;

 private:
  Arguments(nlohmann::json value, bool bytes) : value_(std::move(value)), bytes_(bytes) {}
  nlohmann::json value_;
  bool bytes_ = false;
};

// The argument error: "invalid args `key` for command `name`: reason".
Error argument_error(std::string_view command, std::string_view key, std::string_view reason);
// "command name missing required key key"
std::string missing_key_reason(std::string_view command, std::string_view key);
// "command name expected a value for key key but the IPC call used a bytes payload"
std::string bytes_payload_reason(std::string_view command, std::string_view key);

// A list-of-pairs element: a text and a text or null.
using TextPair = std::pair<std::string, std::optional<std::string>>;

// Readers of the argument kinds that are not records: a number (any JSON
// number, as a 64-bit float) and a pair.
Result<double> read_number(const nlohmann::json& value);
Result<TextPair> read_text_pair(const nlohmann::json& value);

// Decodes one present value as T, returning the reader's error text.
template <class T>
Result<T> decode_value(const nlohmann::json& value) {
  if constexpr (std::is_same_v<T, double>) {
    return read_number(value);
  } else if constexpr (std::is_same_v<T, TextPair>) {
    return read_text_pair(value);
  } else if constexpr (std::is_same_v<T, std::vector<TextPair>>) {
    if (!value.is_array()) {
      return json::invalid_type(json::Source::argument(), json::from_argument(value), "a sequence");
    }
    std::vector<TextPair> pairs;
    pairs.reserve(value.size());
    for (const nlohmann::json& item : value) {
      TRY_ASSIGN(TextPair pair, read_text_pair(item));
      pairs.push_back(std::move(pair));
    }
    return pairs;
  } else {
    return json::read_argument<T>(value);
  }
}

// A required argument: absent fails with the missing-key reason; null is a
// present value and fails as a wrong kind.
template <class T>
Result<T> decode_required(const Arguments& args, std::string_view command, std::string_view key) {
  if (args.is_bytes_payload()) return argument_error(command, key, bytes_payload_reason(command, key));
  const nlohmann::json* value = args.find(key);
  if (value == nullptr) return argument_error(command, key, missing_key_reason(command, key));
  Result<T> decoded = decode_value<T>(*value);
  if (!decoded.ok()) return argument_error(command, key, decoded.error_text());
  return decoded;
}

// An optional argument: absent or null is not given.
template <class T>
Result<std::optional<T>> decode_optional(const Arguments& args, std::string_view command, std::string_view key) {
  if (args.is_bytes_payload()) return argument_error(command, key, bytes_payload_reason(command, key));
  const nlohmann::json* value = args.find(key);
  if (value == nullptr || value->is_null()) return std::optional<T>{};
  Result<T> decoded = decode_value<T>(*value);
  if (!decoded.ok()) return argument_error(command, key, decoded.error_text());
  return std::optional<T>(std::move(decoded).value());
}

}  // namespace tidemarrow::dispatch
