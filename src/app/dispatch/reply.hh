#pragma once
// A command's answer: its result as JSON text, or its error text. Results
// are written by the records' own compact writers (`write_json`, found by
// argument-dependent lookup), plus the plain kinds below.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hh"
#include "timeline/types/json/write.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::dispatch {

// The JSON text of a result.
struct JsonText {
  std::string text;
  bool operator==(const JsonText&) const = default;
};

// The JSON result text, or the error text (plain, not JSON-quoted: each
// transport wraps it its own way).
using Reply = Result<JsonText>;

// The result of a command that has none: answers null.
struct Null {};

template <class T>
concept HasJsonWriter = requires(std::string& out, const T& v) { write_json(out, v); };

inline void write_result(std::string& out, Null) { out += "null"; }
inline void write_result(std::string& out, bool v) { json::append_bool(out, v); }
inline void write_result(std::string& out, std::int64_t v) { json::append_int(out, v); }
inline void write_result(std::string& out, const std::string& v) { json::append_string(out, v); }
template <class T>
void write_result(std::string& out, const std::optional<T>& v);
template <class T>
void write_result(std::string& out, const std::vector<T>& items);
template <HasJsonWriter T>
void write_result(std::string& out, const T& v) {
  write_json(out, v);
}

template <class T>
void write_result(std::string& out, const std::optional<T>& v) {
  if (v) {
    write_result(out, *v);
  } else {
    out += "null";
  }
}

template <class T>
void write_result(std::string& out, const std::vector<T>& items) {
  json::append_array(out, items, [](std::string& o, const T& item) { write_result(o, item); });
}

// A body's result (Result<T>, or Status for none) as the reply.
template <class T>
Reply to_reply(Result<T>&& result) {
  if (!result.ok()) return std::move(result).error();
  JsonText json;
  write_result(json.text, result.value());
  return json;
}

// A snapshot written from the kept timeline hands its text over as it is.
inline Reply to_reply(Result<TimelineSnapshot>&& result) {
  if (!result.ok()) return std::move(result).error();
  if (!result->prewritten_json.empty()) return JsonText{std::move(result->prewritten_json)};
  JsonText json;
  write_json(json.text, result.value());
  return json;
}

inline Reply to_reply(Status&& status) {
  if (!status.ok()) return std::move(status).error();
  return JsonText{"null"};
}

}  // namespace tidemarrow::dispatch
