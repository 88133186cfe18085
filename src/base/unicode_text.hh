#pragma once
// Unicode text helpers over UTF-8: trimming White_Space at the ends and the
// default full lower-case mapping (ICU, language-neutral, final sigma
// included). Bytes that are not valid UTF-8 are kept as they are.

#include <string>
#include <string_view>

namespace tidemarrow {

// Unicode White_Space.
bool is_unicode_white_space(char32_t cp);

// `text` without leading and trailing Unicode White_Space.
std::string_view trim_unicode_white_space(std::string_view text);

// The default lower-case form of `text`.
std::string unicode_lower(std::string_view text);

}  // namespace tidemarrow
