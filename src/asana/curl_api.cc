/*
 * Opens libcurl at run time and resolves the functions the client calls into one table of
 * pointers. load runs once, through the static in curl_api; its result is either a full table with
 * the global set-up done, or an error. A failure is kept as well, so later calls do not try again.
 */
#include "asana/curl_api.hh"

#include <string>

#include "base/shared_library.hh"

namespace tidemarrow::asana {
namespace {

// The library's ABI name, as the build links it elsewhere (libcurl4-openssl-dev).
constexpr const char* kCurlLibrary = "libcurl.so.4";

Result<CurlApi> load() {
  // A transfer may still run on another thread while static objects are destroyed.
  TRY_ASSIGN(const SharedLibrary* library, SharedLibrary::open_for_good(kCurlLibrary));
  CurlApi api;
  // Each pointer takes its type from the curl header and its address from the name string, so the
  // two must be changed together. The first lookup that fails ends load, and no partly filled
  // table gets out.
  TRY_ASSIGN(api.easy_init, library->function<decltype(curl_easy_init)>("curl_easy_init"));
  TRY_ASSIGN(api.easy_cleanup, library->function<decltype(curl_easy_cleanup)>("curl_easy_cleanup"));
  TRY_ASSIGN(api.easy_reset, library->function<decltype(curl_easy_reset)>("curl_easy_reset"));
  TRY_ASSIGN(api.easy_setopt, library->function<decltype(curl_easy_setopt)>("curl_easy_setopt"));
  TRY_ASSIGN(api.easy_perform, library->function<decltype(curl_easy_perform)>("curl_easy_perform"));
  TRY_ASSIGN(api.easy_getinfo, library->function<decltype(curl_easy_getinfo)>("curl_easy_getinfo"));
  TRY_ASSIGN(api.easy_strerror, library->function<decltype(curl_easy_strerror)>("curl_easy_strerror"));
  TRY_ASSIGN(api.slist_append, library->function<decltype(curl_slist_append)>("curl_slist_append"));
  TRY_ASSIGN(api.slist_free_all, library->function<decltype(curl_slist_free_all)>("curl_slist_free_all"));
  TRY_ASSIGN(api.url, library->function<decltype(curl_url)>("curl_url"));
  TRY_ASSIGN(api.url_cleanup, library->function<decltype(curl_url_cleanup)>("curl_url_cleanup"));
  TRY_ASSIGN(api.url_get, library->function<decltype(curl_url_get)>("curl_url_get"));
  TRY_ASSIGN(api.url_set, library->function<decltype(curl_url_set)>("curl_url_set"));
  TRY_ASSIGN(api.free, library->function<decltype(curl_free)>("curl_free"));
  // Stays out of the table because it is needed only here. Running it inside the one-time load
  // puts it before any handle made through the table.
  TRY_ASSIGN(auto* global_init, library->function<decltype(curl_global_init)>("curl_global_init"));
  if (const CURLcode code = global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return make_error(std::string("libcurl could not be set up: ") + api.easy_strerror(code));
  }
  return api;
}

}  // namespace

const Result<CurlApi>& curl_api() {
  // A function-local static: made once, whichever thread asks first.
  static const Result<CurlApi> api = load();
  return api;
}

}  // namespace tidemarrow::asana
