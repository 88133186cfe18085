// Libraries opened while the program runs: a function found is the
// library's own, and what cannot be found says what and why.

#include <gtest/gtest.h>

#include <cstring>

#include "asana/curl_api.hh"
#include "base/shared_library.hh"

namespace tidemarrow::testing {
namespace {

// The C library is already loaded in this process, so the test needs no library of its own. The
// template argument is a function type, and the result holds a pointer to such a function.
TEST(SharedLibraryTest, AFunctionFoundIsTheLibrarysOwn) {
  Result<SharedLibrary> libc = SharedLibrary::open("libc.so.6");
  ASSERT_TRUE(libc.ok()) << libc.error_text();
  Result<std::size_t (*)(const char*)> length = libc->function<std::size_t(const char*)>("strlen");
  ASSERT_TRUE(length.ok()) << length.error_text();
  // Calling it proves more than a non-null pointer would: "tidemarrow" has ten letters.
  EXPECT_EQ((*length)("tidemarrow"), 10U);

  // Moved, it stays open under its new owner.
  SharedLibrary moved = std::move(libc).value();
  EXPECT_TRUE(moved.function<decltype(std::strlen)>("strlen").ok());
}

TEST(SharedLibraryTest, WhatCannotBeFoundSaysWhatAndWhy) {
  Result<SharedLibrary> missing = SharedLibrary::open("libtidemarrow-none.so.9");
  ASSERT_FALSE(missing.ok());
  // Only the beginning is compared, because the reason after the colon depends on the system.
  EXPECT_TRUE(missing.error_text().starts_with("libtidemarrow-none.so.9 could not be loaded: ")) << missing.error_text();

  // This way of opening gives a pointer to the library instead of the library itself, hence the
  // double dereference below.
  Result<const SharedLibrary*> libc = SharedLibrary::open_for_good("libc.so.6");
  ASSERT_TRUE(libc.ok()) << libc.error_text();
  Result<void (*)()> none = (*libc)->function<void()>("tidemarrow_no_such_function");
  ASSERT_FALSE(none.ok());
  EXPECT_TRUE(none.error_text().starts_with("libc.so.6 has no tidemarrow_no_such_function: ")) << none.error_text();
}

TEST(SharedLibraryTest, LibcurlIsLoadedOnceWithEveryFunctionTheClientCalls) {
  const Result<asana::CurlApi>& curl = asana::curl_api();
  ASSERT_TRUE(curl.ok()) << curl.error_text();
  // The same address both times: one result is shared by its callers.
  EXPECT_EQ(&asana::curl_api(), &curl);
  // Taking a URL apart needs no connection, so nothing is sent.
  CURLU* url = curl->url();
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(curl->url_set(url, CURLUPART_URL, "https://app.asana.com/api/1.0/users/me", 0), CURLUE_OK);
  char* host = nullptr;
  ASSERT_EQ(curl->url_get(url, CURLUPART_HOST, &host, 0), CURLUE_OK);
  EXPECT_STREQ(host, "app.asana.com");
  // libcurl allocated the host text, so its own free function must release it.
  curl->free(host);
  curl->url_cleanup(url);
}

}  // namespace
}  // namespace tidemarrow::testing
