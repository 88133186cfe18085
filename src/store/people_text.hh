#pragma once
// How the people, department and comment operations measure the names and
// texts they store: trimmed of Unicode white space at both ends, lengths in
// characters (Unicode scalar values) or in bytes as each limit says.

#include <cstddef>
#include <string_view>

namespace tidemarrow::db {

// The text without the characters of the Unicode White_Space property at
// either end (UTF-8). Bytes that are not valid UTF-8 are never trimmed.
std::string_view trim_white_space(std::string_view text);

// The number of characters of UTF-8 text: every byte that does not continue
// a multi-byte sequence starts one.
std::size_t character_count(std::string_view text);

}  // namespace tidemarrow::db
