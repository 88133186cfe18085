#pragma once
// The local accounts file `users.json` beside the database: every account
// and the signed-in login. Read strictly (a repeated key, a missing or
// ill-typed member is an error with its position; nothing is repaired) and
// written whole through "users.json.tmp", fsync and rename, mode 0600.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auth/auth_state.hh"
#include "auth/passwords.hh"
#include "base/json/value.hh"
#include "base/result.hh"
#include "timeline/types/edge_records.hh"

namespace tidemarrow {

struct UsersFile {
  std::vector<StoredUser> users;       // file order decides between matching logins
  std::optional<std::string> session;  // the signed-in account's stored login
  bool operator==(const UsersFile&) const = default;
};

// "struct UsersFile": `users` required, `session` optional (missing = null).
Status read_into(const json::Source& src, const json::Value& v, UsersFile& out);

// `users.json` beside the database file.
std::filesystem::path users_file_path_for(const std::filesystem::path& database_path);

// The file's text: two blanks per level, keys in their fixed order,
// "session": null when signed out, no line feed at the end.
std::string users_file_text(const UsersFile& file);

// Fails with the file system's message, a text that is not UTF-8, or the
// JSON reader's message (with line and column).
Result<UsersFile> read_users_file(const std::filesystem::path& path);
// One read of the file: its bytes and what they say.
struct KeptUsersRead {
  std::string text;
  UsersFile file;
};

// The file as read_users_file reads it now: `kept` itself while the file
// holds the same bytes, else what it holds now, which then becomes `kept`.
// Fails as read_users_file does, leaving `kept` as it was.
Result<std::shared_ptr<const KeptUsersRead>> reread_users_file(const std::filesystem::path& path,
                                                               std::shared_ptr<const KeptUsersRead>& kept);

// Fails with the file system's message; `users.json` is then unchanged.
Status write_users_file(const std::filesystem::path& path, const UsersFile& file);

// A new account: a fresh salt (a random v4 UUID, kept for the file's form),
// the Argon2id hash of `password`, `showHours` false. The hash is empty,
// matching no password, only when the library cannot make one.
StoredUser new_stored_user(std::string login, std::string display_name, std::string assignee_id,
                           std::string avatar_url, std::string_view password,
                           HashCost cost = HashCost::Interactive);

// One default account: a seeded person's id, name (the login and the
// display name) and avatar path.
struct DefaultAccount {
  std::string assignee_id;
  std::string name;
  std::string avatar_url;
};

// The initial password of each of the logins; asked only when the accounts
// are actually created.
using InitialPasswordSource = std::function<Result<InitialPasswords>(const std::vector<std::string>& logins)>;

// Creates `users.json` with one account per default person, in the order
// given, each with its own initial password, signed out, when no file
// exists at `path`. A file that exists is
// never replaced: when it cannot be read or parsed, that error is returned
// and the file is left as it is. Any other failure to query the path is
// returned too. The state's sign-in limits run on `sign_in_clock`.
Result<std::shared_ptr<AuthState>> seed_default_users(const std::filesystem::path& path,
                                                      const std::vector<DefaultAccount>& accounts,
                                                      const InitialPasswordSource& initial_password,
                                                      HashCost cost = HashCost::Interactive,
                                                      SignInLimiter::Clock sign_in_clock = &SignInLimiter::steady_ms);

}  // namespace tidemarrow
