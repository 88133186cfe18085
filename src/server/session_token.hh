#pragma once
// Session tokens: 256 random bits from the operating system's source,
// written as 64 lower-case hexadecimal digits. Only a token's SHA-256 is
// ever kept, so a copy of the sessions file opens no session.

#include <string>
#include <string_view>

#include "base/result.hh"

namespace tidemarrow::server {

inline constexpr std::size_t kSessionTokenBytes = 32;
inline constexpr std::size_t kSessionTokenLength = 2 * kSessionTokenBytes;

// A fresh token; fails only when the random source does.
Result<std::string> new_session_token();

// True for 64 lower-case hexadecimal digits: the only form a token has.
bool looks_like_session_token(std::string_view text);

// SHA-256 of the text's bytes, as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view text);

}  // namespace tidemarrow::server
