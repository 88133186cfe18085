#pragma once
// Password hashes of the accounts file, and the initial passwords of the
// default accounts. No password is ever built in, logged or printed.
//
// New hashes are libsodium's Argon2id strings ("$argon2id$v=19$m=…"), slow
// and salted on their own, at the library's interactive limits. The older
// form, 64 hexadecimal digits of SHA-256 over the account's salt and the
// password, is still accepted, and a sign-in that passes with it replaces
// it by a fresh Argon2id hash.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"

namespace tidemarrow {

// The older form: 64 lower-case hexadecimal digits, SHA-256 of the salt's
// bytes followed directly by the password's bytes. Empty only if the digest
// itself fails, which then matches no password.
std::string hash_password(std::string_view salt, std::string_view password);

// How much work one Argon2id hash costs. The program always uses
// Interactive (the library's interactive limits: 2 passes over 64 MiB);
// Minimal (the library's minimum) exists only to keep the tests quick.
enum class HashCost { Interactive, Minimal };

// A fresh Argon2id hash of the password (its own random salt inside), or
// the error when the library cannot make one (out of memory).
Result<std::string> slow_password_hash(std::string_view password, HashCost cost = HashCost::Interactive);

// Whether `password` agrees with `stored_hash`: an Argon2id string is
// verified by the library; anything else is taken as the older form, hashed
// with `salt` and compared with the stored text exactly, in constant time
// (an upper-case stored hash never matches).
bool password_matches(std::string_view salt, std::string_view stored_hash, std::string_view password);

// Whether a hash that just matched should be replaced by a fresh Argon2id
// one: the older form, or an Argon2id hash made with other limits.
bool hash_needs_upgrade(std::string_view stored_hash, HashCost cost = HashCost::Interactive);

// Spends the time of one Argon2id verification on nothing, so that a login
// that names no account answers as slowly as a wrong password.
void spend_one_verification(std::string_view password, HashCost cost = HashCost::Interactive);

// The file in the data folder that receives generated initial passwords.
inline constexpr std::string_view kInitialPasswordFile = "initial-password";

// Login -> its initial password.
using InitialPasswords = std::map<std::string, std::string, std::less<>>;

// The initial password of each default account. `from_setting` is the value
// of TIDEMARROW_INITIAL_PASSWORD (nullopt when unset; an empty value counts
// as unset) and then holds for every login. Without one, each login gets a
// random password of its own, written to `initial-password` (mode 0600) in
// `data_dir`, one "login: password" line each, and only that file's path is
// printed to `notice`. A file already there is read back instead of being
// replaced, so the passwords already handed out stay valid: a file of one
// bare line (the older, shared form) gives that password to every login,
// and a file that lacks one of the logins is an error.
Result<InitialPasswords> initial_passwords(const std::optional<std::string>& from_setting,
                                           const std::vector<std::string>& logins,
                                           const std::filesystem::path& data_dir, std::ostream& notice);

}  // namespace tidemarrow
