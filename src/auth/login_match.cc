/*
 * Reduces both logins to one normal form, so " Ana " and "ANA" both compare as "ana".
 */
#include "auth/login_match.hh"

#include "base/unicode_text.hh"

namespace tidemarrow {

std::string normalized_login(std::string_view login) { return unicode_lower(trim_unicode_white_space(login)); }

bool login_matches(std::string_view a, std::string_view b) { return normalized_login(a) == normalized_login(b); }

}  // namespace tidemarrow
