#pragma once
// Case folding for protocol text (header names, schemes, hosts, tokens):
// ASCII only, whatever the locale, so that "Ä" or a Turkish "I" never
// changes what a header or a scheme means.

#include <algorithm>
#include <string>
#include <string_view>

namespace tidemarrow {

constexpr char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return lower_ascii(c); });
  return out;
}

inline bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

}  // namespace tidemarrow
