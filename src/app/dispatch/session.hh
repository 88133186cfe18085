#pragma once
// Who acts in a call, as its transport established it. The window and
// `tidemarrow invoke` act for the desktop user's own sign-in (the stored
// session of the accounts file); a command-service request for the person of
// its session token, for that request only. Whatever the commands do
// differently for the two follows from what the session says here, never
// from the way the call came in.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tidemarrow::dispatch {

// How a session's person came to be known.
enum class SessionOrigin {
  // The desktop user's stored sign-in. That user holds the database file
  // and the accounts file; a sign-in or sign-out changes the stored session.
  LocalAccount,
  // The bearer token of a command-service request. The service keeps the
  // token itself; the desktop's stored session is neither read nor changed.
  ServiceToken,
};

// Whether each command's declared right is checked for a session. The
// service's sessions are. The desktop user's own session (the window and
// `tidemarrow invoke`) is not: that user holds the database file and the
// accounts file on their own disk and could change them anyway, so the role
// rules there only shape what the page offers.
enum class RightsCheck { Checked, Unchecked };

// The desktop user's signed-in person, kept for the window's and the
// command line's later calls. A sign-in, a sign-out or a claim on a local
// session replaces it.
class LocalSignIn {
 public:
  explicit LocalSignIn(std::string person_id = {}) : person_id_(std::move(person_id)) {}
  LocalSignIn(const LocalSignIn&) = delete;
  LocalSignIn& operator=(const LocalSignIn&) = delete;

  std::string person_id() const {
    std::lock_guard lock(mu_);
    return person_id_;
  }
  void remember(std::string_view person_id) {
    std::string copy(person_id);
    std::lock_guard lock(mu_);
    person_id_ = std::move(copy);
  }

 private:
  mutable std::mutex mu_;
  std::string person_id_;
};

struct Session {
  // Who acts. Nothing: no sign-in stands behind the call at all (the core's
  // own work, tests of the core); nobody acts and snapshots are whole. The
  // empty text: nobody is signed in, and snapshots show nobody.
  std::optional<std::string> person;
  SessionOrigin origin = SessionOrigin::LocalAccount;
  // Where a local session keeps a new sign-in for the later calls; not
  // owned, outlives every call. nullptr: nowhere (a service session, or a
  // call made without the desktop's core).
  LocalSignIn* local_sign_in = nullptr;
  RightsCheck rights = RightsCheck::Unchecked;

  static Session local_account(LocalSignIn& kept) {
    return Session{kept.person_id(), SessionOrigin::LocalAccount, &kept, RightsCheck::Unchecked};
  }
  static Session service_token(std::string person_id) {
    return Session{std::move(person_id), SessionOrigin::ServiceToken, nullptr, RightsCheck::Checked};
  }
  // A session of `person_id` with no sign-in store (tests of the core),
  // held to rights as the sessions of its origin are.
  static Session of(std::string person_id, SessionOrigin origin = SessionOrigin::LocalAccount) {
    const RightsCheck rights = origin == SessionOrigin::ServiceToken ? RightsCheck::Checked : RightsCheck::Unchecked;
    return Session{std::move(person_id), origin, nullptr, rights};
  }

  // The acting person's id; empty when nobody acts.
  std::string_view person_id() const { return person ? std::string_view(*person) : std::string_view(); }
  bool anyone_acts() const { return person && !person->empty(); }
  bool is_local_account() const { return origin == SessionOrigin::LocalAccount; }
  // Whether each command's declared right is checked for this session (see
  // RightsCheck).
  bool held_to_rights() const { return rights == RightsCheck::Checked; }
  // Whom the call's snapshots are narrowed for (see `person`).
  std::optional<std::string_view> viewer() const {
    if (!person) return std::nullopt;
    return std::string_view(*person);
  }
  // Keeps `person_id` as the desktop's signed-in person when this session
  // is the desktop user's own; does nothing otherwise.
  void remember_local_sign_in(std::string_view person_id) const {
    if (is_local_account() && local_sign_in != nullptr) local_sign_in->remember(person_id);
  }
};

}  // namespace tidemarrow::dispatch
