/*
 * Follows a page request from its URI to the reply: the URI becomes a decoded path, the path is
 * looked up in a table of embedded assets, and the reply carries a status, a type by extension and
 * a content security policy. The helpers are tested one by one first, then together through
 * answer_app_request with a small table. The policy depends on the service address passed along
 * with each request, so the tests build the expected header with the same function.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/embedded_assets.hh"
#include "shell/mime_types.hh"
#include "shell/uri_scheme.hh"

namespace tidemarrow::shell {
namespace {

// The stored form takes 7 bytes for a body of 3, so each table entry carries both sizes.
// AppRequests expects it to be served as "abc".
const unsigned char kAbc[] = {0x0b, 0x01, 0x80, 0x61, 0x62, 0x63, 0x03};
const unsigned char kGarbage[] = {0xff, 0x00};
// The paths are in decoded form: "/flags/a b.svg" has a real space, matching what app_path_of
// makes of %20.
const EmbeddedAsset kTable[] = {
    {"/assets/app.js", kAbc, sizeof kAbc, 3},
    {"/broken.css", kGarbage, sizeof kGarbage, 9},
    {"/flags/a b.svg", kAbc, sizeof kAbc, 3},
    {"/index.html", kAbc, sizeof kAbc, 3},
};

std::string header(const SchemeReply& reply, const std::string& name) {
  for (const auto& [key, value] : reply.headers) {
    // Names match by exact case. A missing header and an empty one both come back as an empty
    // string, so the tests compare with a value or check for non-empty.
    if (key == name) return value;
  }
  return {};
}

TEST(MimeTypes, FollowTheExtension) {
  // Only what follows the last dot of the last path segment counts, in any letter case: ".tar.gz"
  // is looked up as gz, and the dot in "/dir.svg/file" belongs to a directory. An unknown, empty
  // or absent extension falls back to application/octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-C3MZs1e7.js", "text/javascript"},
      {"/assets/index-D3Ka8pGO.css", "text/css"},
      {"/assets/manrope-latin-400-normal-PaqtzbVb.woff2", "font/woff2"},
      {"/assets/manrope-latin-400-normal-8tf8FM3T.woff", "font/woff"},
      {"/flags/es.svg", "image/svg+xml"},
      {"/icons/plus.PNG", "image/png"},
      {"/brand/weekend-bg.jpg", "image/jpeg"},
      {"/avatars/a.jpeg", "image/jpeg"},
      {"/flags/LICENSE.txt", "text/plain"},
      {"/data.json", "application/json"},
      {"/favicon.ico", "image/x-icon"},
      {"/README", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/trailing.", "application/octet-stream"},
      {"/dir.svg/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

TEST(AppPaths, AreTheDecodedPathOfTheAppOriginOnly) {
  // Query and fragment are cut off, and a bare slash becomes the start page. Incomplete or non-hex
  // escapes and an encoded NUL give no path at all. The host must match in full, so neither "apps"
  // nor "app.evil" passes, and it must be followed by a slash.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"tidemarrow://app/index.html", "/index.html"},
      {"tidemarrow://app/", "/index.html"},
      {"tidemarrow://app/?overlay=row-80", "/index.html"},
      {"tidemarrow://app/assets/app.js?v=1#top", "/assets/app.js"},
      {"tidemarrow://app/flags/a%20b.svg", "/flags/a b.svg"},
      {"tidemarrow://app/x%2", std::nullopt},
      {"tidemarrow://app/x%zz", std::nullopt},
      {"tidemarrow://app/x%00", std::nullopt},
      {"tidemarrow://app", std::nullopt},
      {"tidemarrow://apps/index.html", std::nullopt},
      {"tidemarrow://app.evil/index.html", std::nullopt},
      {"tidemarrow://other/index.html", std::nullopt},
      {"https://app/index.html", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"about:blank", std::nullopt},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(app_path_of(uri), path) << uri;
}

TEST(ServiceOrigins, AreSchemeHostAndPortOfWebAddresses) {
  // The result is placed inside the policy text, where a semicolon ends a directive and a space
  // separates sources. An address with such characters therefore gives no origin, instead of being
  // cut at them.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"http://127.0.0.1:40123", "http://127.0.0.1:40123"},
      {"https://plan.example.com/api/", "https://plan.example.com"},
      {"http://[::1]:8080?x", "http://[::1]:8080"},
      {"https://", std::nullopt},
      {"ftp://example.com", std::nullopt},
      {"https://evil.com; script-src *", std::nullopt},
      {"https://a'b", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(http_origin_of(url), origin) << url;
}

TEST(ContentSecurityPolicy, AllowsOnlyTheAppAndItsService) {
  const std::string policy = content_security_policy("http://127.0.0.1:40123");
  // The semicolon after 'self' and after the service address is part of the match: it proves that
  // the source list ends there and nothing more is allowed.
  for (const char* part : {"default-src 'none'", "script-src 'self';", "connect-src 'self' http://127.0.0.1:40123;",
                           "object-src 'none'", "frame-src 'none'", "child-src 'none'", "base-uri 'none'",
                           "form-action 'none'", "frame-ancestors 'none'"}) {
    EXPECT_NE(policy.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
  EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
  // Without a service the list holds 'self' alone.
  EXPECT_NE(content_security_policy("").find("connect-src 'self';"), std::string::npos);
}

TEST(AppRequests, ServeTableEntriesWithTypeAndPolicy) {
  SchemeReply reply = answer_app_request(kTable, "tidemarrow://app/assets/app.js", "http://127.0.0.1:9");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.content_type, "text/javascript");
  EXPECT_EQ(reply.body, "abc");
  EXPECT_EQ(header(reply, "Content-Security-Policy"), content_security_policy("http://127.0.0.1:9"));
  EXPECT_EQ(header(reply, "X-Content-Type-Options"), "nosniff");

  // The root is served as the start page, and its type comes from the resolved path "/index.html",
  // since "/" has no extension.
  reply = answer_app_request(kTable, "tidemarrow://app/", "");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.content_type, "text/html");
}

TEST(AppRequests, AnythingOutsideTheTableIsNotFound) {
  // Dot segments and doubled slashes are not resolved. "/assets/../index.html" and "//index.html"
  // would both reach an existing entry if they were, yet they are looked up as written and miss.
  for (const char* uri : {"tidemarrow://app/missing.js", "tidemarrow://app/assets/../index.html",
                          "tidemarrow://app//index.html", "tidemarrow://elsewhere/index.html",
                          "tidemarrow://app/x%2"}) {
    SchemeReply reply = answer_app_request(kTable, uri, "");
    EXPECT_EQ(reply.status, 404) << uri;
    EXPECT_EQ(reply.body, "Not found") << uri;
    // Error replies carry the policy as well.
    EXPECT_FALSE(header(reply, "Content-Security-Policy").empty()) << uri;
  }
}

TEST(AppRequests, ADamagedEntryIsAnErrorNotItsBytes) {
  SchemeReply reply = answer_app_request(kTable, "tidemarrow://app/broken.css", "");
  EXPECT_EQ(reply.status, 500);
  // The type is text/plain and not the text/css of its extension, so the error text is not taken
  // for a stylesheet.
  EXPECT_EQ(reply.content_type, "text/plain");
}

TEST(AppRequests, WithoutAPageTheStartPageIsTheNotice) {
  SchemeReply reply = answer_app_request({}, "tidemarrow://app/index.html", "");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, kNoPageNotice);
  EXPECT_EQ(header(reply, "Content-Security-Policy"), content_security_policy(""));
  // The notice stands in for the start page only; an asset missing from the empty table is still a
  // 404.
  EXPECT_EQ(answer_app_request({}, "tidemarrow://app/assets/app.js", "").status, 404);
}

}  // namespace
}  // namespace tidemarrow::shell
