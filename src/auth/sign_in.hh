#pragma once
// The account operations behind sign-in, sessions and profile links. Each
// takes the AuthState lock once, reads `users.json`, and writes it back
// whole where it changes something; a failure leaves the file as it was.
//
// The stored session is the signed-in account's own login text; it resolves
// to the first account, in file order, whose login matches it. None of these
// operations touches the signed-in person of the timeline: the commands do
// that after the account step has succeeded, never while holding the lock.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/auth_state.hh"
#include "auth/sign_ins.hh"
#include "base/result.hh"
#include "timeline/types/edge_records.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow {

inline constexpr std::string_view kWrongLoginText = "Wrong email or password";
inline constexpr std::string_view kProfileHasLoginText = "This profile already has its own login";
inline constexpr std::string_view kProfileGoneText = "This profile no longer exists";

// The page's view of an account: everything but the salt and the hash.
SessionUser session_user_of(const StoredUser& user);

// The signed-in account; nothing when signed out or when the session names
// no account. Never writes.
Result<std::optional<SessionUser>> current_session(AuthState& auth);

// The first account whose login matches and whose password agrees becomes
// the session (stored in the account's own spelling): check_password, then
// store_session. Any mismatch is "Wrong email or password". The password
// is hashed without the accounts lock held. No limit is applied here: the
// command does that.
Result<SessionUser> sign_in(AuthState& auth, std::string_view login, std::string_view password);
// The check alone, making no session: the first account whose login
// matches and whose password agrees. A password that agreed with an older
// SHA-256 hash gets an Argon2id hash in its place; nothing else is written.
Result<SessionUser> check_password(AuthState& auth, std::string_view login, std::string_view password);
// The stored session becomes `account`'s (its login exactly as the account
// spells it), and the account is answered as the file now holds it; "Wrong
// email or password" when the file no longer holds an account of that login
// and person (it changed since its password was checked). Writes.
Result<SessionUser> store_session(AuthState& auth, const SessionUser& account);

// Clears the session and writes, also when it was already clear.
Status sign_out(AuthState& auth);

// The stored session login, or "Not signed in" (no account check).
Result<std::string> session_login(AuthState& auth);

// The first account matching `login` gets `showHours` = value.
Result<SessionUser> set_show_hours(AuthState& auth, std::string_view login, bool value);

// The person id of the session's account; nothing when there is no session
// or it names no account.
Result<std::optional<std::string>> session_assignee_id(AuthState& auth);

// The first account, in file order, linked to the person (exact id).
Result<std::optional<SessionUser>> account_of_person(AuthState& auth, std::string_view person_id);

// The person of the first account whose login matches `login`; nothing
// when no account has it (any more).
Result<std::optional<std::string>> person_of_login(AuthState& auth, std::string_view login);

// Every account's person id, in file order, repeats kept.
Result<std::vector<std::string>> login_assignee_ids(AuthState& auth);

// Links the session's account to a person that has no account yet: the
// account takes the person's id, trimmed name and photo; its login,
// password and `showHours` stay.
Result<SessionUser> claim_for_session(AuthState& auth, std::string_view login, std::string_view person_id,
                                      std::string_view person_name, std::string_view avatar_url);

// The person to claim, as the snapshot the signed-in person sees carries
// it; "This profile no longer exists" when it is not there (a person the
// signed-in person cannot see counts as missing).
Result<Assignee> claimable_person(const TimelineSnapshot& visible, std::string_view person_id);

// Every account linked to the person (exact id) gets the trimmed name and,
// when given, the photo unchanged (the empty text included). Writes even
// when no account is linked.
Status rename_linked_users(AuthState& auth, std::string_view person_id, std::string_view name,
                           const std::optional<std::string>& avatar_url);

// Drops every account linked to the person; a session on one of them is
// cleared. Writes even when no account is linked.
Status remove_linked_users(AuthState& auth, std::string_view person_id);

// `text` without Unicode white space at either end.
std::string trim_white_space(std::string_view text);

}  // namespace tidemarrow
