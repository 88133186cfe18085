#pragma once
// The libsecret functions the token's key store calls, from libsecret
// opened the first time the user's keyring is asked (see
// base/shared_library.hh: a process without a session bus never asks, and
// keeps neither libsecret nor GLib resident).

#include <libsecret/secret.h>

#include "base/result.hh"

namespace tidemarrow::asana {

struct SecretApi {
  decltype(&secret_password_lookup_sync) password_lookup_sync = nullptr;
  decltype(&secret_password_store_sync) password_store_sync = nullptr;
  decltype(&secret_password_free) password_free = nullptr;
  decltype(&g_error_free) error_free = nullptr;
};

// The functions, loaded on the first call, or why libsecret cannot be
// used; the same answer every time after.
const Result<SecretApi>& secret_api();

}  // namespace tidemarrow::asana
