#pragma once
// Password hashes of the accounts file, and the initial password of the
// default accounts. No password is ever built in, logged or printed.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "lib/result.hh"

namespace tidemarrow {

// 64 lower-case hexadecimal digits: SHA-256 of the salt's bytes followed
// directly by the password's bytes. Empty only if the digest itself fails,
// which then matches no password.
std::string hash_password(std::string_view salt, std::string_view password);

// Hashes `password` with `salt` and compares it with `stored_hash` as exact
// text, in constant time (an upper-case stored hash never matches).
bool password_matches(std::string_view salt, std::string_view stored_hash, std::string_view password);

// The file in the data folder that receives a generated initial password.
inline constexpr std::string_view kInitialPasswordFile = "initial-password";

// The initial password of the default accounts. `from_setting` is the value
// of TIDEMARROW_INITIAL_PASSWORD (nullopt when unset; an empty value counts
// as unset). Without one, a random password is written to
// `initial-password` (mode 0600) in `data_dir` and only that file's path is
// printed to `notice`; a file already there is read back instead of being
// replaced, so the password already handed out stays valid.
Result<std::string> initial_password(const std::optional<std::string>& from_setting,
                                     const std::filesystem::path& data_dir, std::ostream& notice);

}  // namespace tidemarrow
