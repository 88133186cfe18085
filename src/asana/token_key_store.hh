#pragma once
// Where the key that protects the stored Asana token is kept: in the user's
// keyring (the Secret Service, through libsecret) when one is running, else
// in "asana.key" (mode 0600) in the data folder. The key never leaves this
// machine's user account; a token file copied elsewhere cannot be read.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hh"

namespace tidemarrow::asana {

inline constexpr std::size_t kTokenKeyBytes = 32;
inline constexpr std::string_view kTokenKeyFileName = "asana.key";

enum class Keyring {
  Use,   // try the Secret Service first
  None,  // the key file only
};

// Whether a Secret Service may be asked: only with a session bus, so that
// nothing tries to start one.
Keyring keyring_from_environment();

class TokenKeyStore {
 public:
  TokenKeyStore(std::filesystem::path data_folder, Keyring keyring)
      : data_folder_(std::move(data_folder)), keyring_(keyring) {}

  // The key, or nothing when none has been made yet (or it cannot be read).
  std::optional<std::string> find_key() const;
  // The key, made and kept when there is none yet.
  Result<std::string> key_for_saving() const;

 private:
  std::filesystem::path key_file() const { return data_folder_ / std::string(kTokenKeyFileName); }
  std::filesystem::path data_folder_;
  Keyring keyring_;
};

}  // namespace tidemarrow::asana
