#pragma once
// How a typed login is compared with a stored one: both trimmed of Unicode
// white space at their ends and lower-cased by the full Unicode mapping
// (final sigma included), then compared exactly. Nothing else is folded: an
// accented letter never matches its plain one.

#include <string>
#include <string_view>

namespace tidemarrow {

// The trimmed, lower-cased form (UTF-8). Bytes that are not valid UTF-8 are
// kept as they are.
std::string normalized_login(std::string_view login);

bool login_matches(std::string_view a, std::string_view b);

}  // namespace tidemarrow
