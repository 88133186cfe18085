#pragma once
// Where the sessions of a way in live, and the one thing the commands and
// the dispatcher ask of them: who a session acts for, signing in, signing
// out, and following a claimed profile. The desktop and `tidemarrow invoke`
// keep one session, the stored session of the accounts file; the command
// service keeps one per client, known by its bearer token. Whichever it is,
// a call names its session by a key (a token; the stored session needs
// none), and nothing above this interface asks which kind it is.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hh"
#include "timeline/types/edge_records.hh"

namespace tidemarrow {

inline constexpr std::string_view kNotSignedInText = "Not signed in";

class SignIns {
 public:
  virtual ~SignIns() = default;

  // The person the session of `key` acts for; nothing when `key` names no
  // live session. Looking it up is a use of the session.
  virtual Result<std::optional<std::string>> person_of(std::string_view key) = 0;

  // Makes `account`, whose password has just agreed, the one a session
  // acts for, and answers that session's key: the text the caller hands
  // its client, or the empty text where none is needed. A failure keeps no
  // session.
  virtual Result<std::string> sign_in(const SessionUser& account) = 0;

  // Ends the session of `key`; a key that names no session ends nothing
  // and is no failure.
  virtual Status sign_out(std::string_view key) = 0;

  // The account of the session of `key` has claimed `person_id`: the
  // session acts for that person from now on.
  virtual void follow_claim(std::string_view key, std::string_view person_id) = 0;
};

}  // namespace tidemarrow
