/*
 * Turns the accounts file into a UsersFile and back, and creates it when there is none. Reading
 * loads the whole text, checks that it is UTF-8 and then parses it; writing builds the whole text
 * and replaces the file by way of a temporary one. seed_default_users builds on both to hand out
 * an AuthState, either over the existing file or after storing newly hashed accounts. Failed file
 * calls are reported with the system's own message.
 */
#include "auth/users_file.hh"

#include "base/file_io.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "auth/passwords.hh"
#include "base/json/read.hh"
#include "base/json/write.hh"
#include "base/uuid.hh"

namespace tidemarrow {
namespace {

Error system_error_at(int error) { return make_error(std::system_category().message(error)); }

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    // The leading bits give the length: 110 means 2 bytes, 1110 means 3 and 11110 means 4. A stray
    // continuation byte or a lead of 0xF8 and above gives 0 and is refused.
    std::size_t len = (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    // Keeps the payload bits of the lead byte. For 0xC3 0xA9 the mask is 0x1F, leaving 3, and the
    // loop makes (3 << 6) | 0x29 = 0xE9.
    std::uint32_t cp = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr std::uint32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, such as 0xC0 0x80, which decodes to 0 although two bytes must carry
    // at least 0x80, as well as surrogates and values past the Unicode range.
    if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

Result<std::string> read_whole_text(const std::filesystem::path& path) {
  std::string text;
  if (const int error = read_whole_file(path, text); error != 0) return system_error_at(error);
  return text;
}

}  // namespace

Status read_into(const json::Source& src, const json::Value& v, UsersFile& out) {
  json::RecordReader r(src, v, "UsersFile");
  r.required("users", out.users).optional("session", out.session);
  return r.finish();
}

std::filesystem::path users_file_path_for(const std::filesystem::path& database_path) {
  std::filesystem::path p = database_path;
  p.replace_filename("users.json");
  return p;
}

std::string users_file_text(const UsersFile& file) {
  std::string out = "{\n  \"users\": ";
  if (file.users.empty()) {
    out += "[]";
  } else {
    out += "[\n";
    for (std::size_t i = 0; i < file.users.size(); ++i) {
      if (i != 0) out += ",\n";
      out += "    ";
      write_json_indented(out, file.users[i], 2);
    }
    out += "\n  ]";
  }
  out += ",\n  \"session\": ";
  if (file.session) {
    json::append_string(out, *file.session);
  } else {
    out += "null";
  }
  out += "\n}";
  return out;
}

Result<UsersFile> read_users_file(const std::filesystem::path& path) {
  TRY_ASSIGN(std::string text, read_whole_text(path));
  if (!is_valid_utf8(text)) return make_error("stream did not contain valid UTF-8");
  return json::read_text<UsersFile>(text);
}

Result<std::shared_ptr<const KeptUsersRead>> reread_users_file(const std::filesystem::path& path,
                                                               std::shared_ptr<const KeptUsersRead>& kept) {
  TRY_ASSIGN(std::string text, read_whole_text(path));
  // The bytes decide, not the file's size or times: a rewrite within the
  // same tick of the clock, or one that keeps the size, is still seen.
  if (kept != nullptr && kept->text == text) return kept;
  if (!is_valid_utf8(text)) return make_error("stream did not contain valid UTF-8");
  TRY_ASSIGN(UsersFile file, json::read_text<UsersFile>(text));
  // Replaced only after the new text has parsed, so a failed read leaves the earlier copy in kept.
  // Callers still holding that copy keep it unchanged. No lock is taken here: threads that share
  // kept must take turns.
  kept = std::make_shared<const KeptUsersRead>(KeptUsersRead{std::move(text), std::move(file)});
  return kept;
}

Status write_users_file(const std::filesystem::path& path, const UsersFile& file) {
  std::filesystem::path temporary = path;
  // For users.json this gives users.json.tmp in the same directory.
  temporary.replace_extension("json.tmp");
  if (const int error = replace_file_whole_via(path, temporary, users_file_text(file)); error != 0) {
    return system_error_at(error);
  }
  return {};
}

StoredUser new_stored_user(std::string login, std::string display_name, std::string assignee_id,
                           std::string avatar_url, std::string_view password, HashCost cost) {
  StoredUser user;
  user.login = std::move(login);
  user.display_name = std::move(display_name);
  user.assignee_id = std::move(assignee_id);
  user.avatar_url = std::move(avatar_url);
  user.salt = new_uuid();
  // A failed hash is not reported here but leaves user.hash empty, so the caller must check for
  // that before storing the account.
  Result<std::string> hash = slow_password_hash(password, cost);
  if (hash.ok()) user.hash = std::move(hash).value();
  user.show_hours = false;
  return user;
}

Result<std::shared_ptr<AuthState>> seed_default_users(const std::filesystem::path& path,
                                                      const std::vector<DefaultAccount>& accounts,
                                                      const InitialPasswordSource& initial_password, HashCost cost,
                                                      SignInLimiter::Clock sign_in_clock) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    // There is a file: it is the accounts, whatever it holds. One that does
    // not read is reported, never replaced.
    TRY(read_users_file(path));
    return std::make_shared<AuthState>(path, cost, std::move(sign_in_clock));
  }
  // Only a missing file leads to seeding. Any other stat failure, such as a denied directory, says
  // nothing about whether accounts exist, so it is returned rather than risking a write over them.
  if (errno != ENOENT) return system_error_at(errno);

  std::vector<std::string> logins;
  logins.reserve(accounts.size());
  for (const DefaultAccount& a : accounts) logins.push_back(a.name);
  TRY_ASSIGN(const InitialPasswords passwords, initial_password(logins));
  UsersFile file;
  file.users.reserve(accounts.size());
  for (const DefaultAccount& a : accounts) {
    const auto password = passwords.find(a.name);
    // One missing password or failed hash gives up the whole seeding. Nothing has been written by
    // then, so the next start finds no file and seeds again.
    if (password == passwords.end()) return make_error("no initial password for " + a.name);
    file.users.push_back(new_stored_user(a.name, a.name, a.assignee_id, a.avatar_url, password->second, cost));
    if (file.users.back().hash.empty()) return make_error("not enough memory to hash a password");
  }
  TRY(write_users_file(path, file));
  return std::make_shared<AuthState>(path, cost, std::move(sign_in_clock));
}

}  // namespace tidemarrow
