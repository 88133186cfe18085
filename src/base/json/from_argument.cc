/*
 * Converts an already parsed nlohmann value into the Value tree that the record readers walk,
 * recursing once per nesting level, so the depth of the input decides the stack used. Byte offsets
 * stay zero throughout, because argument sources add no position to their errors.
 */
#include <limits>

#include <nlohmann/json.hpp>

#include "base/json/read.hh"

namespace tidemarrow::json {

// The command layer's parsed arguments already hold each key once (the last
// occurrence wins) in byte order, which is exactly how arguments are read.
Value from_argument(const nlohmann::json& j) {
  Value v;
  switch (j.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      v.kind = Kind::Null;
      break;
    case nlohmann::json::value_t::boolean:
      v.kind = Kind::Bool;
      v.boolean = j.get<bool>();
      break;
    case nlohmann::json::value_t::number_integer:
      v.kind = Kind::Int;
      v.integer = j.get<std::int64_t>();
      break;
    case nlohmann::json::value_t::number_unsigned: {
      // nlohmann's parser stores non-negative integers as unsigned, so a plain 5 arrives here and
      // must become Int. Values from 9223372036854775808 up stay UInt, which the integer readers
      // rely on to report them as out of range.
      auto u = j.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        v.kind = Kind::Int;
        v.integer = static_cast<std::int64_t>(u);
      } else {
        v.kind = Kind::UInt;
        v.unsigned_ = u;
      }
      break;
    }
    case nlohmann::json::value_t::number_float:
      v.kind = Kind::Float;
      v.floating = j.get<double>();
      break;
    case nlohmann::json::value_t::string:
      v.kind = Kind::String;
      v.text = j.get_ref<const std::string&>();
      break;
    case nlohmann::json::value_t::array:
      v.kind = Kind::Array;
      v.items.reserve(j.size());
      for (const auto& item : j) v.items.push_back(from_argument(item));
      break;
    case nlohmann::json::value_t::object:
      v.kind = Kind::Object;
      v.members.reserve(j.size());
      for (auto it = j.begin(); it != j.end(); ++it) {
        v.members.push_back(Member{it.key(), 0, from_argument(it.value())});
      }
      break;
    case nlohmann::json::value_t::binary:
      // Binary has no JSON text form; it becomes an empty array and its bytes are dropped.
      v.kind = Kind::Array;
      break;
  }
  return v;
}

}  // namespace tidemarrow::json
