#include "auth/sign_in.hh"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "auth/login_match.hh"
#include "auth/passwords.hh"
#include "auth/users_file.hh"

namespace tidemarrow {
namespace {

using Path = std::filesystem::path;

Error text_error(std::string_view text) { return make_error(std::string(text)); }

// The first account whose login matches `login`, or nullptr.
StoredUser* first_matching(UsersFile& file, std::string_view login) {
  for (StoredUser& user : file.users) {
    if (login_matches(user.login, login)) return &user;
  }
  return nullptr;
}

const StoredUser* first_matching(const UsersFile& file, std::string_view login) {
  for (const StoredUser& user : file.users) {
    if (login_matches(user.login, login)) return &user;
  }
  return nullptr;
}

const StoredUser* session_account(const UsersFile& file) {
  if (!file.session) return nullptr;
  return first_matching(file, *file.session);
}

// Reads the file, lets `change` edit it, and writes it back when `change`
// succeeded; its value is the operation's answer.
template <class Change>
auto read_change_write(AuthState& auth, Change&& change) {
  return auth.with_lock([&](const Path& path) -> decltype(change(std::declval<UsersFile&>())) {
    TRY_ASSIGN(UsersFile file, read_users_file(path));
    auto answer = change(file);
    if (!answer.ok()) return answer;
    TRY(write_users_file(path, file));
    return answer;
  });
}

// Reads the file and answers from it; never writes. The file is parsed
// only when its bytes changed since the last read kept.
template <class Look>
auto read_only(AuthState& auth, Look&& look) {
  return auth.with_lock_kept([&](const Path& path, std::shared_ptr<const KeptUsersRead>& kept)
                                 -> decltype(look(std::declval<const UsersFile&>())) {
    TRY_ASSIGN(const std::shared_ptr<const KeptUsersRead> read, reread_users_file(path, kept));
    return look(read->file);
  });
}

// One code point of UTF-8 starting at `i` (invalid bytes count as one
// non-space unit).
std::uint32_t code_point_at(std::string_view s, std::size_t i, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > s.size()) {
    length = 1;
    return 0xFFFFFFFF;
  }
  std::uint32_t cp = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      length = 1;
      return 0xFFFFFFFF;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp;
}

// Unicode White_Space.
bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// An account whose login matched, as read: enough to check its password
// without holding the lock, and to find it again afterwards.
struct Candidate {
  std::string login;
  std::string salt;
  std::string hash;
};

// The account whose password was found to agree, and the Argon2id hash to
// store in place of its older one (nothing when it needs none).
struct Verified {
  Candidate account;
  std::optional<std::string> new_hash;
};

// Walks the accounts whose login matches, in file order, and checks the
// password of each; a matching login with another password goes on to the
// next match. The file is read under the lock, but the slow hashing runs
// without it, so one sign-in never holds up the other account operations.
Result<Verified> verify_password(AuthState& auth, std::string_view login, std::string_view password) {
  TRY_ASSIGN(const std::vector<Candidate> candidates,
             read_only(auth, [&](const UsersFile& file) -> Result<std::vector<Candidate>> {
               std::vector<Candidate> found;
               for (const StoredUser& user : file.users) {
                 if (login_matches(user.login, login)) found.push_back(Candidate{user.login, user.salt, user.hash});
               }
               return found;
             }));
  // A login that names nobody costs as much time as a wrong password.
  if (candidates.empty()) spend_one_verification(password, auth.hash_cost());
  for (const Candidate& candidate : candidates) {
    if (!password_matches(candidate.salt, candidate.hash, password)) continue;
    Verified verified{candidate, std::nullopt};
    if (hash_needs_upgrade(candidate.hash, auth.hash_cost())) {
      // Without memory for the new hash the sign-in still succeeds; the
      // upgrade is tried again next time.
      Result<std::string> fresh = slow_password_hash(password, auth.hash_cost());
      if (fresh.ok()) verified.new_hash = std::move(fresh).value();
    }
    return verified;
  }
  return text_error(kWrongLoginText);
}

// The verified account in the file as it is now: the same login with the
// same hash (an account changed or removed meanwhile is a wrong password).
StoredUser* verified_account(UsersFile& file, const Verified& verified) {
  for (StoredUser& user : file.users) {
    if (user.login == verified.account.login && user.hash == verified.account.hash) return &user;
  }
  return nullptr;
}

const StoredUser* verified_account(const UsersFile& file, const Verified& verified) {
  for (const StoredUser& user : file.users) {
    if (user.login == verified.account.login && user.hash == verified.account.hash) return &user;
  }
  return nullptr;
}

// Stores the upgraded hash; writes.
Result<SessionUser> store_new_hash(AuthState& auth, const Verified& verified) {
  return read_change_write(auth, [&](UsersFile& file) -> Result<SessionUser> {
    StoredUser* user = verified_account(file, verified);
    if (user == nullptr) return text_error(kWrongLoginText);
    if (verified.new_hash) user->hash = *verified.new_hash;
    return session_user_of(*user);
  });
}

}  // namespace

std::string trim_white_space(std::string_view text) {
  // Walk forward once, remembering where the last non-space code point ends.
  std::size_t begin = text.size();
  std::size_t end = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length = 1;
    const std::uint32_t cp = code_point_at(text, i, length);
    if (!is_white_space(cp)) {
      begin = std::min(begin, i);
      end = i + length;
    }
    i += length;
  }
  if (begin >= end) return {};
  return std::string(text.substr(begin, end - begin));
}

SessionUser session_user_of(const StoredUser& user) {
  return SessionUser{user.login, user.display_name, user.assignee_id, user.avatar_url, user.show_hours};
}

Result<std::optional<SessionUser>> current_session(AuthState& auth) {
  return read_only(auth, [](const UsersFile& file) -> Result<std::optional<SessionUser>> {
    const StoredUser* user = session_account(file);
    if (user == nullptr) return std::optional<SessionUser>{};
    return std::optional<SessionUser>(session_user_of(*user));
  });
}

Result<SessionUser> sign_in(AuthState& auth, std::string_view login, std::string_view password) {
  TRY_ASSIGN(const SessionUser account, check_password(auth, login, password));
  return store_session(auth, account);
}

Result<SessionUser> store_session(AuthState& auth, const SessionUser& account) {
  return read_change_write(auth, [&](UsersFile& file) -> Result<SessionUser> {
    for (const StoredUser& user : file.users) {
      if (user.login != account.login || user.assignee_id != account.assignee_id) continue;
      file.session = user.login;
      return session_user_of(user);
    }
    return text_error(kWrongLoginText);
  });
}

Result<SessionUser> check_password(AuthState& auth, std::string_view login, std::string_view password) {
  TRY_ASSIGN(const Verified verified, verify_password(auth, login, password));
  if (verified.new_hash) return store_new_hash(auth, verified);
  return read_only(auth, [&](const UsersFile& file) -> Result<SessionUser> {
    const StoredUser* user = verified_account(file, verified);
    if (user == nullptr) return text_error(kWrongLoginText);
    return session_user_of(*user);
  });
}

Status sign_out(AuthState& auth) {
  return read_change_write(auth, [](UsersFile& file) -> Status {
    file.session.reset();
    return {};
  });
}

Result<std::string> session_login(AuthState& auth) {
  return read_only(auth, [](const UsersFile& file) -> Result<std::string> {
    if (!file.session) return text_error(kNotSignedInText);
    return *file.session;
  });
}

Result<SessionUser> set_show_hours(AuthState& auth, std::string_view login, bool value) {
  return read_change_write(auth, [&](UsersFile& file) -> Result<SessionUser> {
    StoredUser* user = first_matching(file, login);
    if (user == nullptr) return text_error(kNotSignedInText);
    user->show_hours = value;
    return session_user_of(*user);
  });
}

Result<std::optional<std::string>> session_assignee_id(AuthState& auth) {
  return read_only(auth, [](const UsersFile& file) -> Result<std::optional<std::string>> {
    const StoredUser* user = session_account(file);
    if (user == nullptr) return std::optional<std::string>{};
    return std::optional<std::string>(user->assignee_id);
  });
}

Result<std::optional<SessionUser>> account_of_person(AuthState& auth, std::string_view person_id) {
  return read_only(auth, [&](const UsersFile& file) -> Result<std::optional<SessionUser>> {
    for (const StoredUser& user : file.users) {
      if (user.assignee_id == person_id) return std::optional<SessionUser>(session_user_of(user));
    }
    return std::optional<SessionUser>{};
  });
}

Result<std::optional<std::string>> person_of_login(AuthState& auth, std::string_view login) {
  return read_only(auth, [&](const UsersFile& file) -> Result<std::optional<std::string>> {
    const StoredUser* user = first_matching(file, login);
    if (user == nullptr) return std::optional<std::string>{};
    return std::optional<std::string>(user->assignee_id);
  });
}

Result<std::vector<std::string>> login_assignee_ids(AuthState& auth) {
  return read_only(auth, [](const UsersFile& file) -> Result<std::vector<std::string>> {
    std::vector<std::string> ids;
    ids.reserve(file.users.size());
    for (const StoredUser& user : file.users) ids.push_back(user.assignee_id);
    return ids;
  });
}

Result<SessionUser> claim_for_session(AuthState& auth, std::string_view login, std::string_view person_id,
                                      std::string_view person_name, std::string_view avatar_url) {
  return read_change_write(auth, [&](UsersFile& file) -> Result<SessionUser> {
    const bool taken = std::any_of(file.users.begin(), file.users.end(),
                                   [&](const StoredUser& user) { return user.assignee_id == person_id; });
    if (taken) return text_error(kProfileHasLoginText);
    StoredUser* user = first_matching(file, login);
    if (user == nullptr) return text_error(kNotSignedInText);
    user->assignee_id = std::string(person_id);
    user->display_name = trim_white_space(person_name);
    user->avatar_url = std::string(avatar_url);
    return session_user_of(*user);
  });
}

Result<Assignee> claimable_person(const TimelineSnapshot& visible, std::string_view person_id) {
  const auto person = std::find_if(visible.assignees.begin(), visible.assignees.end(),
                                   [&](const Assignee& a) { return a.id == person_id; });
  if (person == visible.assignees.end()) return text_error(kProfileGoneText);
  return *person;
}

Status rename_linked_users(AuthState& auth, std::string_view person_id, std::string_view name,
                           const std::optional<std::string>& avatar_url) {
  const std::string trimmed = trim_white_space(name);
  return read_change_write(auth, [&](UsersFile& file) -> Status {
    for (StoredUser& user : file.users) {
      if (user.assignee_id != person_id) continue;
      user.display_name = trimmed;
      if (avatar_url) user.avatar_url = *avatar_url;
    }
    return {};
  });
}

Status remove_linked_users(AuthState& auth, std::string_view person_id) {
  return read_change_write(auth, [&](UsersFile& file) -> Status {
    std::vector<std::string> removed_logins;
    std::erase_if(file.users, [&](const StoredUser& user) {
      if (user.assignee_id != person_id) return false;
      removed_logins.push_back(user.login);
      return true;
    });
    if (file.session) {
      const bool session_removed = std::any_of(removed_logins.begin(), removed_logins.end(),
                                               [&](const std::string& l) { return login_matches(*file.session, l); });
      if (session_removed) file.session.reset();
    }
    return {};
  });
}

}  // namespace tidemarrow
