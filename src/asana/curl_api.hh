#pragma once
// The libcurl functions the Asana client calls, from libcurl opened the
// first time one is needed and initialised once (see base/shared_library.hh:
// a command service that never talks to Asana keeps neither libcurl nor the
// dozen libraries it brings resident).
//
//   const Result<CurlApi>& curl = curl_api();
//   if (!curl.ok()) return curl.error();
//   CURL* handle = curl->easy_init();

#include <curl/curl.h>

#include "base/result.hh"

namespace tidemarrow::asana {

struct CurlApi {
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_reset) easy_reset = nullptr;
  // Variadic, as the library's own: each value must have the type the
  // option names (long, a pointer, curl_off_t).
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
  decltype(&curl_free) free = nullptr;
};

// The functions, loaded on the first call (which also runs the library's
// global set-up), or why libcurl cannot be used; the same answer every
// time after.
const Result<CurlApi>& curl_api();

}  // namespace tidemarrow::asana
