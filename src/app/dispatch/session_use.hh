#pragma once
// What a command needs of its call's session, and what it does to it: part
// of each command's descriptor, so that every way in treats a call alike
// and none keeps a list of command names. The dispatcher applies it to
// every call; a transport that answers some of these calls in its own
// manner (the command service's 401) asks `admission` the same question
// first.

#include "app/dispatch/session.hh"

namespace tidemarrow::dispatch {

enum class SessionUse {
  // A signed-in person (the default of every right but "anyone").
  Needed,
  // Also before signing in (the default of the right "anyone").
  Optional,
  // Also before signing in, when it answers null without running.
  NullWithout,
  // Signing in: also before signing in; the account the command answers
  // becomes its session's, and the reply carries the session's new key.
  SignsIn,
  // Signing out: needs a session, which ends before the command runs,
  // whatever it answers.
  SignsOut,
  // Claiming a profile: needs a session, which acts for the answered
  // account's person once the command has succeeded.
  FollowsClaim,
};

enum class Admission {
  Runs,
  // Refused with "Not signed in".
  NotSignedIn,
  // Answered null, the command not run.
  AnswersNull,
};

inline bool needs_signed_in_person(SessionUse use) {
  return use == SessionUse::Needed || use == SessionUse::SignsOut || use == SessionUse::FollowsClaim;
}

// A call with nobody signed in is answered null by a command that says so,
// for every session; it is refused a command that needs a signed-in person
// only when its session is held to rights: the desktop user's own session
// runs it with nobody, as before anyone signed in.
inline Admission admission(SessionUse use, const Session& session) {
  if (session.anyone_acts()) return Admission::Runs;
  if (use == SessionUse::NullWithout) return Admission::AnswersNull;
  if (session.held_to_rights() && needs_signed_in_person(use)) return Admission::NotSignedIn;
  return Admission::Runs;
}

}  // namespace tidemarrow::dispatch
