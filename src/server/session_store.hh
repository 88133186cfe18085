#pragma once
// The sessions of the command service, one per signed-in client. A session
// is known by its token's SHA-256; it holds the account's login and an
// expiry 30 days ahead, renewed whenever the token is used. They live in
// `sessions.json` in the data folder (mode 0600, rewritten whole), so a
// restart keeps everybody signed in:
//
//   {"sessions":[{"tokenSha256":"…64 hex…","login":"ana","expiresAtMs":1767225600000}]}
//
// The login, not the person, is kept: the person of an account can change
// (claiming a profile), and ServiceSignIns resolves it on every request.
// Thread-safe.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "auth/sign_ins.hh"
#include "base/result.hh"

namespace tidemarrow::server {

inline constexpr std::string_view kSessionsFileName = "sessions.json";
inline constexpr std::int64_t kSessionLifetimeMs = 30LL * 24 * 60 * 60 * 1000;
// A renewal is written to the file only once it moves the stored expiry by
// at least this much: using a token must not cost a disk write each time.
inline constexpr std::int64_t kSessionRenewalWriteStepMs = 60LL * 60 * 1000;

// Real UTC milliseconds since 1970.
using UtcClock = std::function<std::int64_t()>;
std::int64_t system_utc_ms();

class SessionStore {
 public:
  // Reads the file when it exists (expired sessions are dropped); a missing
  // file is an empty store, created at the first write. A file that exists
  // but cannot be read or is not a sessions file is an error, and is never
  // overwritten.
  static Result<std::unique_ptr<SessionStore>> open(std::filesystem::path file, UtcClock clock = &system_utc_ms);

  SessionStore(const SessionStore&) = delete;
  SessionStore& operator=(const SessionStore&) = delete;

  // A new session for the login; answers its raw token, which is handed to
  // the client and never kept. Fails when the file cannot be written, and
  // then no session exists.
  Result<std::string> start(std::string_view login);

  // The login of a live session, renewing its expiry; nullopt for a token
  // that is unknown, malformed, revoked or expired.
  std::optional<std::string> login_of(std::string_view token);

  // The login of a live session, leaving its expiry as it is: a check that
  // is not a use of the token (an open event stream asking whether its
  // session still lives).
  std::optional<std::string> live_login_of(std::string_view token);

  // Ends the token's session (nothing to do for an unknown one). The session
  // is gone at once; the error says only that the file could not be updated.
  Status revoke(std::string_view token);

  const std::filesystem::path& file() const { return file_; }

 private:
  struct Entry {
    std::string login;
    std::int64_t expires_at_ms = 0;
    std::int64_t written_expires_at_ms = 0;  // as the file has it
  };

  SessionStore(std::filesystem::path file, UtcClock clock) : file_(std::move(file)), clock_(std::move(clock)) {}
  // Writes every live session; the caller holds the lock.
  Status write_locked();

  std::filesystem::path file_;
  UtcClock clock_;
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> by_hash_;
};

// The person id linked to the account with this login, nullopt when no
// account has that login any more (its sessions then end), or the error
// text of the accounts file.
using PersonOfLogin = std::function<Result<std::optional<std::string>>(std::string_view login)>;

inline constexpr std::string_view kSessionNotKeptText = "Could not keep the session: ";
inline constexpr std::string_view kSessionNotEndedText = "Could not end the session: ";

// The service's sessions as the commands' sign-ins: a session's key is its
// bearer token, and it acts for the person of its login's account, looked
// up at every use, so a claimed profile needs nothing here; a session whose
// account is gone ends at that use. Thread-safe; both must outlive it.
class ServiceSignIns final : public SignIns {
 public:
  ServiceSignIns(SessionStore& store, PersonOfLogin person_of_login)
      : store_(store), person_of_login_(std::move(person_of_login)) {}

  // Renews the session.
  Result<std::optional<std::string>> person_of(std::string_view token) override;
  // The same without renewing it: a look that is not a use of the token
  // (an open event stream asking whether its session still lives).
  Result<std::optional<std::string>> live_person_of(std::string_view token);
  // A new session for the account's login; answers its token.
  Result<std::string> sign_in(const SessionUser& account) override;
  Status sign_out(std::string_view token) override;
  void follow_claim(std::string_view, std::string_view) override {}

 private:
  SessionStore& store_;
  PersonOfLogin person_of_login_;
};

}  // namespace tidemarrow::server
