/*
 * Keeps sign-in sessions in memory, keyed by the hash of their token, and mirrors them to a JSON
 * file so that they survive a restart; the token itself is not stored. Starting or revoking a
 * session rewrites the file at once, while use of a session extends it in memory and writes only
 * now and then. One mutex covers the map and those writes. ServiceSignIns sits on top and asks for
 * the person behind a login on each call, so a removed account stops working while its session is
 * still unexpired.
 */
#include "server/session_store.hh"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/file_io.hh"
#include "base/private_files.hh"
#include "server/session_token.hh"

namespace tidemarrow::server {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSessionsKey = "sessions";
constexpr std::string_view kHashKey = "tokenSha256";
constexpr std::string_view kLoginKey = "login";
constexpr std::string_view kExpiresKey = "expiresAtMs";

Error malformed(const fs::path& file, std::string_view why) {
  return make_error(file.string() + " is not a sessions file: " + std::string(why));
}

Result<std::string> read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return make_error(file.string() + ": " + std::generic_category().message(errno));
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file is not a read error: it returns empty text, which `open` then refuses as not
  // JSON.
  if (in.bad()) return make_error(file.string() + ": could not be read");
  return std::move(text).str();
}

}  // namespace

std::int64_t system_utc_ms() {
  using namespace std::chrono;
  // Wall-clock time, unlike a steady clock, still means the same after a restart, which the saved
  // expiries depend on.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Result<std::unique_ptr<SessionStore>> SessionStore::open(fs::path file, UtcClock clock) {
  std::unique_ptr<SessionStore> store(new SessionStore(std::move(file), std::move(clock)));
  std::error_code ec;
  const bool exists = fs::exists(store->file_, ec);
  // A missing file is no error and means an empty store. A failed look must stop here, or the next
  // write could replace sessions that were never loaded.
  if (ec) return make_error(store->file_.string() + ": " + ec.message());
  if (!exists) return store;

  TRY_ASSIGN(const std::string text, read_whole(store->file_));
  const nlohmann::json root = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return malformed(store->file_, "not JSON");
  if (!root.is_object()) return malformed(store->file_, "not an object");
  const auto list = root.find(kSessionsKey);
  if (list == root.end() || !list->is_array()) return malformed(store->file_, "no \"sessions\" list");

  const std::int64_t now = store->clock_();
  for (const nlohmann::json& item : *list) {
    if (!item.is_object()) return malformed(store->file_, "a session is not an object");
    const auto hash = item.find(kHashKey);
    const auto login = item.find(kLoginKey);
    const auto expires = item.find(kExpiresKey);
    // Checking the shape at load keeps out keys that no hashed token could match.
    if (hash == item.end() || !hash->is_string() || !looks_like_session_token(hash->get_ref<const std::string&>())) {
      return malformed(store->file_, "a session has no valid \"tokenSha256\"");
    }
    if (login == item.end() || !login->is_string()) return malformed(store->file_, "a session has no \"login\"");
    if (expires == item.end() || !expires->is_number_integer()) {
      return malformed(store->file_, "a session has no \"expiresAtMs\"");
    }
    const std::int64_t expires_at = expires->get<std::int64_t>();
    // Expired sessions are still checked for form before being skipped; they leave the file at its
    // next write.
    if (expires_at <= now) continue;
    // Both times start equal because memory and file agree at this point. A repeated hash keeps
    // the last entry.
    store->by_hash_[hash->get<std::string>()] = Entry{login->get<std::string>(), expires_at, expires_at};
  }
  return store;
}

// Takes no lock itself: the caller must hold `mutex_`. It also drops expired entries from the map,
// so references into the map may not survive the call.
Status SessionStore::write_locked() {
  const std::int64_t now = clock_();
  nlohmann::json list = nlohmann::json::array();
  for (auto it = by_hash_.begin(); it != by_hash_.end();) {
    if (it->second.expires_at_ms <= now) {
      it = by_hash_.erase(it);
      continue;
    }
    list.push_back({{kHashKey, it->first}, {kLoginKey, it->second.login}, {kExpiresKey, it->second.expires_at_ms}});
    ++it;
  }
  const nlohmann::json root = {{kSessionsKey, std::move(list)}};
  if (const int error = replace_file_whole(file_, root.dump(2)); error != 0) return make_error(os_error_text(error));
  // Reached only after a successful write. After a failed one the old values stay, so a later
  // `login_of` still sees the gap and tries again.
  for (auto& [hash, entry] : by_hash_) entry.written_expires_at_ms = entry.expires_at_ms;
  return {};
}

Result<std::string> SessionStore::start(std::string_view login) {
  TRY_ASSIGN(std::string token, new_session_token());
  std::string hash = sha256_hex(token);
  // Storing under an empty hash would let unrelated sessions share one key.
  if (hash.empty()) return make_error("Could not make a session token");

  std::lock_guard lock(mutex_);
  const std::int64_t expires_at = clock_() + kSessionLifetimeMs;
  // The 0 means not yet written; `write_locked` replaces it on success.
  by_hash_[hash] = Entry{std::string(login), expires_at, 0};
  Status written = write_locked();
  if (!written.ok()) {
    // The caller gets an error instead of the token, so an entry left behind could never be used,
    // yet later writes would save it.
    by_hash_.erase(hash);
    return std::move(written).error();
  }
  return token;
}

std::optional<std::string> SessionStore::login_of(std::string_view token) {
  // The shape check spares malformed tokens the hashing and the lock.
  if (!looks_like_session_token(token)) return std::nullopt;
  const std::string hash = sha256_hex(token);
  std::lock_guard lock(mutex_);
  const auto it = by_hash_.find(hash);
  if (it == by_hash_.end()) return std::nullopt;
  const std::int64_t now = clock_();
  if (it->second.expires_at_ms <= now) {
    // Gone from the file at its next write.
    by_hash_.erase(it);
    return std::nullopt;
  }
  Entry& entry = it->second;
  // Each use restarts the full lifetime, so a session ends only after going unused that long.
  entry.expires_at_ms = now + kSessionLifetimeMs;
  std::string login = entry.login;
  // Saves a file write on most calls. If, say, the step were 60 and the file held 1000, an expiry
  // of 1030 would stay in memory and 1060 would be written.
  if (entry.expires_at_ms - entry.written_expires_at_ms >= kSessionRenewalWriteStepMs) {
    // A failed renewal write costs at most the renewal itself: the session
    // stays valid here and the next write carries it.
    Status written = write_locked();
    if (!written.ok()) std::fprintf(stderr, "tidemarrow serve: sessions not saved: %s\n", written.error_text().c_str());
  }
  return login;
}

// Unlike `login_of`, this neither renews nor erases nor writes, so a check made this way cannot
// keep a session alive.
std::optional<std::string> SessionStore::live_login_of(std::string_view token) {
  if (!looks_like_session_token(token)) return std::nullopt;
  const std::string hash = sha256_hex(token);
  std::lock_guard lock(mutex_);
  const auto it = by_hash_.find(hash);
  if (it == by_hash_.end() || it->second.expires_at_ms <= clock_()) return std::nullopt;
  return it->second.login;
}

Status SessionStore::revoke(std::string_view token) {
  if (!looks_like_session_token(token)) return {};
  const std::string hash = sha256_hex(token);
  std::lock_guard lock(mutex_);
  // Erasing first ends the session in memory even if the write then fails. An unknown token
  // succeeds without touching the file.
  if (by_hash_.erase(hash) == 0) return {};
  return write_locked();
}

Result<std::optional<std::string>> ServiceSignIns::person_of(std::string_view token) {
  const std::optional<std::string> login = store_.login_of(token);
  if (!login) return std::optional<std::string>{};
  // A failed lookup returns here, before the revoke below, so an error in the accounts does not
  // end a session; only a definite "no such person" does.
  TRY_ASSIGN(std::optional<std::string> person, person_of_login_(*login));
  // The account is gone: so is every way of acting as it.
  if (!person) (void)store_.revoke(token);
  return person;
}

// The read-only counterpart of `person_of`: it leaves the session in place even when the account
// is gone.
Result<std::optional<std::string>> ServiceSignIns::live_person_of(std::string_view token) {
  const std::optional<std::string> login = store_.live_login_of(token);
  if (!login) return std::optional<std::string>{};
  return person_of_login_(*login);
}

// The account must already be verified, as nothing here checks a password.
Result<std::string> ServiceSignIns::sign_in(const SessionUser& account) {
  Result<std::string> token = store_.start(account.login);
  if (!token.ok()) return make_error(std::string(kSessionNotKeptText) + token.error_text());
  return token;
}

Status ServiceSignIns::sign_out(std::string_view token) {
  Status revoked = store_.revoke(token);
  if (!revoked.ok()) return make_error(std::string(kSessionNotEndedText) + revoked.error_text());
  return {};
}

}  // namespace tidemarrow::server
