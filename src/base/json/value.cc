/*
 * Words an error's position by counting newlines from the start of the text, so that parsing need
 * not track lines.
 */
#include "base/json/value.hh"

#include <algorithm>

namespace tidemarrow::json {

std::string position_suffix(std::string_view text, std::uint32_t consumed) {
  std::size_t i = std::min<std::size_t>(consumed, text.size());
  std::string_view head = text.substr(0, i);
  std::size_t last_newline = head.rfind('\n');
  std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  std::size_t line = 1 + static_cast<std::size_t>(std::count(head.begin(), head.begin() + line_start, '\n'));
  std::size_t column = i - line_start;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string Source::message(std::string msg, std::uint32_t consumed) const {
  if (is_text_) msg += position_suffix(text_, consumed);
  return msg;
}

}  // namespace tidemarrow::json
