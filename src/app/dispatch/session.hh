#pragma once
// Who acts in a call, as its way in found it out from its sign-ins: the
// window and `tidemarrow invoke` act through the desktop user's stored
// session; a command-service request through the session of its bearer
// token, for that request only. The session also says where it lives (its
// SignIns and its key there), so that signing in, signing out and a claimed
// profile go to the same place whichever way the call came in.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "auth/sign_ins.hh"

namespace tidemarrow::dispatch {

// Whose session it is.
enum class SessionOrigin {
  // The desktop user's stored sign-in. That user holds the database file
  // and the accounts file.
  LocalAccount,
  // A client of the command service, known by its bearer token.
  ServiceToken,
};

// Whether the session is held to each command's declared right, to its
// need of a signed-in person, and to the claims its arguments make. The
// service's sessions are. The desktop user's own session (the window and
// `tidemarrow invoke`) is not: that user holds the database file and the
// accounts file on their own disk and could change them anyway, so the role
// rules there only shape what the page offers.
enum class RightsCheck { Checked, Unchecked };

struct Session {
  // Who acts. Nothing: no sign-in stands behind the call at all (the core's
  // own work, tests of the core); nobody acts and snapshots are whole. The
  // empty text: nobody is signed in, and snapshots show nobody.
  std::optional<std::string> person;
  SessionOrigin origin = SessionOrigin::LocalAccount;
  RightsCheck rights = RightsCheck::Unchecked;
  // Where the session lives, and its key there; not owned, outlives every
  // call. nullptr: nowhere (a call made without a way in, as tests of the
  // core make them), and signing in or out keeps nothing.
  SignIns* sign_ins = nullptr;
  std::string key;

  // The desktop user's session kept in `stored`, acting for `person_id`.
  static Session local_account(std::string person_id, SignIns& stored) {
    return Session{std::move(person_id), SessionOrigin::LocalAccount, RightsCheck::Unchecked, &stored, {}};
  }
  // A client's session of `person_id` (empty: no live session), kept in
  // `sessions` under `key` when given.
  static Session service_token(std::string person_id, SignIns* sessions = nullptr, std::string key = {}) {
    return Session{std::move(person_id), SessionOrigin::ServiceToken, RightsCheck::Checked, sessions, std::move(key)};
  }
  // A session of `person_id` kept nowhere (tests of the core), held to
  // rights as the sessions of its origin are.
  static Session of(std::string person_id, SessionOrigin origin = SessionOrigin::LocalAccount) {
    const RightsCheck rights = origin == SessionOrigin::ServiceToken ? RightsCheck::Checked : RightsCheck::Unchecked;
    return Session{std::move(person_id), origin, rights, nullptr, {}};
  }

  // The acting person's id; empty when nobody acts.
  std::string_view person_id() const { return person ? std::string_view(*person) : std::string_view(); }
  bool anyone_acts() const { return person && !person->empty(); }
  // Whether the desktop user, who holds the files, acts (see SessionOrigin).
  bool is_local_account() const { return origin == SessionOrigin::LocalAccount; }
  // Whether the session is held to rights (see RightsCheck).
  bool held_to_rights() const { return rights == RightsCheck::Checked; }
  // Whom the call's snapshots are narrowed for (see `person`).
  std::optional<std::string_view> viewer() const {
    if (!person) return std::nullopt;
    return std::string_view(*person);
  }
};

}  // namespace tidemarrow::dispatch
