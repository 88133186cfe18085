/*
 * Turns the text of a call into Arguments, looks values up by key, and words the errors for those
 * that are absent or of the wrong kind. parse_text settles which of three outcomes a text has: a
 * JSON value, a bytes payload or an error. The readers at the end return only a bare reason, which
 * the decode templates in the header wrap with argument_error.
 */
#include "app/dispatch/arguments.hh"

#include <algorithm>

#include "base/json/bounded_parse.hh"

namespace tidemarrow::dispatch {
namespace {

constexpr std::string_view kPairExpected = "a tuple of size 2";

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

Error type_error(const nlohmann::json& value, std::string_view expected) {
  return json::invalid_type(json::Source::argument(), json::from_argument(value), expected);
}

}  // namespace

Result<Arguments> Arguments::parse_text(std::string_view text) {
  if (is_blank(text)) return Arguments();
  json::BoundedJson parsed = json::parse_bounded_json(text);
  // Tested before the general failure, which would turn this case into a bytes payload and lose
  // its own error text.
  if (parsed.fault == json::JsonFault::TooDeep) return make_error(std::string(kArgumentsTooDeepText));
  if (!parsed.ok()) return bytes_payload();
  return from_json(std::move(parsed.value));
}

Arguments Arguments::from_text(std::string_view text) {
  Result<Arguments> parsed = parse_text(text);
  return parsed.ok() ? std::move(parsed).value() : bytes_payload();
}

const nlohmann::json* Arguments::find(std::string_view key) const {
  // JSON that is no object, such as [1], is kept but has no keys, so a required argument is then
  // reported as missing. The pointer returned below refers into value_ and lives no longer than
  // these arguments.
  if (bytes_ || !value_.is_object()) return nullptr;
  auto it = value_.find(key);
  return it == value_.end() ? nullptr : &*it;
}

Error argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return make_error(std::move(text));
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text += command;
  text += " missing required key ";
  text += key;
  return text;
}

std::string bytes_payload_reason(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text += command;
  text += " expected a value for key ";
  text += key;
  text += " but the IPC call used a bytes payload";
  return text;
}

Result<double> read_number(const nlohmann::json& value) {
  if (!value.is_number()) return type_error(value, "f64");
  return value.get<double>();
}

// Elements are checked in order and the surplus last, so the first problem met decides the text:
// ["a", 5, 6] is refused for the 5, not for its length. ["a", null] gives a pair without a second
// text.
Result<TextPair> read_text_pair(const nlohmann::json& value) {
  const json::Source src = json::Source::argument();
  if (!value.is_array()) return type_error(value, kPairExpected);
  const std::size_t n = value.size();
  TextPair pair;
  // Must precede value[0], since indexing a const array out of range is undefined.
  if (n == 0) return json::invalid_length(src, 0, kPairExpected, 0);
  if (!value[0].is_string()) return type_error(value[0], "a string");
  pair.first = value[0].get<std::string>();
  if (n == 1) return json::invalid_length(src, 1, kPairExpected, 0);
  if (!value[1].is_null()) {
    if (!value[1].is_string()) return type_error(value[1], "a string");
    pair.second = value[1].get<std::string>();
  }
  if (n > 2) return json::invalid_length(src, n, "fewer elements in array", 0);
  return pair;
}

}  // namespace tidemarrow::dispatch
