#pragma once
// The desktop user's own sign-in: the stored session of `users.json`, which
// the window and `tidemarrow invoke` act through. The person it acts for is
// read from the file once, when it is opened, and from then on follows this
// object's own sign-ins, sign-outs and claims, so a call learns who acts
// without reading the file. There is one such session: its key is the
// empty text, and any key names it.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "auth/auth_state.hh"
#include "auth/sign_ins.hh"
#include "base/result.hh"

namespace tidemarrow {

class StoredSignIn final : public SignIns {
 public:
  // The session stored in the accounts of `auth` (which must outlive this);
  // nobody when it names no account. Fails with the accounts file's error.
  static Result<std::unique_ptr<StoredSignIn>> open(AuthState& auth);

  StoredSignIn(const StoredSignIn&) = delete;
  StoredSignIn& operator=(const StoredSignIn&) = delete;

  // The person the stored session acts for; empty while nobody is signed in.
  std::string person() const;

  Result<std::optional<std::string>> person_of(std::string_view key) override;
  // Stores the account's login as the session; its person acts once the
  // file has it.
  Result<std::string> sign_in(const SessionUser& account) override;
  // Clears the stored session (also when it was clear); nobody acts once
  // the file has it.
  Status sign_out(std::string_view key) override;
  void follow_claim(std::string_view key, std::string_view person_id) override;

 private:
  StoredSignIn(AuthState& auth, std::string person) : auth_(auth), person_(std::move(person)) {}
  void set_person(std::string_view person_id);

  AuthState& auth_;
  mutable std::mutex mutex_;
  std::string person_;
};

}  // namespace tidemarrow
