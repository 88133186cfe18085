#include "asana/secret_api.hh"

#include "base/shared_library.hh"

namespace tidemarrow::asana {
namespace {

// The library's ABI name, as libsecret-1-dev links it.
constexpr const char* kSecretLibrary = "libsecret-1.so.0";

Result<SecretApi> load() {
  // GLib expects a library it has set up to stay.
  TRY_ASSIGN(const SharedLibrary* library, SharedLibrary::open_for_good(kSecretLibrary));
  SecretApi api;
  TRY_ASSIGN(api.password_lookup_sync, library->function<decltype(secret_password_lookup_sync)>("secret_password_lookup_sync"));
  TRY_ASSIGN(api.password_store_sync, library->function<decltype(secret_password_store_sync)>("secret_password_store_sync"));
  TRY_ASSIGN(api.password_free, library->function<decltype(secret_password_free)>("secret_password_free"));
  // GLib's, found among the libraries libsecret brings.
  TRY_ASSIGN(api.error_free, library->function<decltype(g_error_free)>("g_error_free"));
  return api;
}

}  // namespace

const Result<SecretApi>& secret_api() {
  static const Result<SecretApi> api = load();
  return api;
}

}  // namespace tidemarrow::asana
