#include "base/json/bounded_parse.hh"

namespace tidemarrow::json {

bool nesting_within_limit(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth >= limit) return false;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

BoundedJson parse_bounded_json(std::string_view text, int limit) {
  BoundedJson out;
  if (nesting_within_limit(text, limit)) {
    out.value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (out.value.is_discarded()) out.fault = JsonFault::NotJson;
    return out;
  }
  // The library's parser keeps its own stack of open containers on the
  // heap; only the tree it would build is too deep. `depth` counts the
  // containers around the one being opened.
  const nlohmann::json::parser_callback_t shallow = [limit](int depth, nlohmann::json::parse_event_t event,
                                                            nlohmann::json&) {
    const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                       event == nlohmann::json::parse_event_t::array_start;
    return !opens || depth + 1 < limit;
  };
  out.value = nlohmann::json::parse(text, shallow, /*allow_exceptions=*/false);
  out.fault = JsonFault::TooDeep;
  return out;
}

}  // namespace tidemarrow::json
