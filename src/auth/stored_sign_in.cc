/*
 * Keeps the acting person in memory beside the session in the accounts file. Signing in or out
 * changes the file first and person_ only on success, so a failed write leaves the previous person
 * acting.
 */
#include "auth/stored_sign_in.hh"

#include "auth/sign_in.hh"

namespace tidemarrow {

Result<std::unique_ptr<StoredSignIn>> StoredSignIn::open(AuthState& auth) {
  TRY_ASSIGN(const std::optional<std::string> person, session_assignee_id(auth));
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<StoredSignIn>(new StoredSignIn(auth, person.value_or(std::string())));
}

std::string StoredSignIn::person() const {
  std::lock_guard lock(mutex_);
  return person_;
}

void StoredSignIn::set_person(std::string_view person_id) {
  std::string copy(person_id);
  std::lock_guard lock(mutex_);
  person_ = std::move(copy);
}

Result<std::optional<std::string>> StoredSignIn::person_of(std::string_view) {
  std::string acting = person();
  if (acting.empty()) return std::optional<std::string>{};
  return std::optional<std::string>(std::move(acting));
}

Result<std::string> StoredSignIn::sign_in(const SessionUser& account) {
  // The accounts lock is let go before the person changes: the two are
  // never held together.
  TRY_ASSIGN(const SessionUser stored, store_session(auth_, account));
  set_person(stored.assignee_id);
  return std::string();
}

Status StoredSignIn::sign_out(std::string_view) {
  // The namespace is spelled out because the member of the same name hides the free function.
  TRY(tidemarrow::sign_out(auth_));
  set_person("");
  return {};
}

void StoredSignIn::follow_claim(std::string_view, std::string_view person_id) { set_person(person_id); }

}  // namespace tidemarrow
