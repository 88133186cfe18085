#pragma once
// What the Asana commands are given at start-up: how the client talks and
// where the token's key may be kept.

#include "asana/asana_connection.hh"
#include "asana/token_key_store.hh"

namespace tidemarrow::asana {

struct AsanaOptions {
  AsanaConnection connection;
  Keyring keyring = Keyring::None;
};

// TIDEMARROW_ASANA_API_BASE and whether a session bus (and so perhaps a
// keyring) is there; read once, at start-up.
inline AsanaOptions asana_options_from_environment() {
  AsanaOptions options;
  options.connection.api_base = asana_api_base_from_environment();
  options.keyring = keyring_from_environment();
  return options;
}

}  // namespace tidemarrow::asana
