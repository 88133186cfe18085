#pragma once
// The stored Asana connection, `asana.json` beside the database: the
// personal access token in protected form and the Asana user's name. The
// token is sealed with a secret key of this user's (see token_key_store);
// a file that still holds a plain token is read as it is and sealed at the
// next save. Nothing of the file is kept in memory between commands.

#include <optional>
#include <string>
#include <string_view>

#include "asana/asana_state.hh"
#include "asana/token_key_store.hh"
#include "asana/wire_records.hh"
#include "base/result.hh"

namespace tidemarrow::asana {

// Starts a protected token; no personal access token begins so.
inline constexpr std::string_view kProtectedTokenMarker = "tidemarrow-sealed:";

struct TokenFile {
  std::string token;  // plain
  std::string user_name;
};

// Where the file and its key live.
class TokenVault {
 public:
  TokenVault(const AsanaState& state, Keyring keyring)
      : path_(state.token_path()), keys_(state.token_path().parent_path(), keyring) {}

  const std::filesystem::path& path() const { return path_; }
  const TokenKeyStore& keys() const { return keys_; }

 private:
  std::filesystem::path path_;
  TokenKeyStore keys_;
};

// The file with its token in plain form; nothing for any failure.
std::optional<TokenFile> load_token_file(const TokenVault& vault);
// Seals the token and writes the file whole (temporary file, sync, rename,
// mode 0600). The error text never holds the token.
Status save_token_file(const TokenVault& vault, std::string_view token, std::string_view user_name);
// The plain token, or "Not connected to Asana".
Result<std::string> asana_token(const TokenVault& vault);
// What asana_status answers.
AsanaStatus asana_status_of(const TokenVault& vault);

// The sealed form of a token and back (exposed for tests).
Result<std::string> seal_token(std::string_view token, const std::string& key);
std::optional<std::string> open_sealed_token(std::string_view sealed, const std::string& key);

}  // namespace tidemarrow::asana
