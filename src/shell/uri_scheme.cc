/*
 * Answers the page's requests on the app's own URI scheme from the assets embedded in the program.
 * Each address is reduced to a decoded path and looked up in the asset table, and the result goes
 * to WebKit with a fixed set of security headers. The reply is built without WebKit types; the
 * callback alone turns it into WebKit and libsoup objects. The service origin given at
 * registration is kept with the callback and goes into each reply's content policy.
 */
#include "shell/uri_scheme.hh"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/app_identity.hh"
#include "shell/gobject_holders.hh"
#include "shell/mime_types.hh"

namespace tidemarrow::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The brackets and colon admit IPv6 addresses and ports. '@' is missing, so an address with user
// information gives no origin, and so are the space and ';' that separate parts of a content
// policy.
bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '[' || c == ']' || c == ':';
}

}  // namespace

const std::string_view kNoPageNotice =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Tidemarrow</title></head>"
    "<body><h1>Tidemarrow</h1>"
    "<p>This build has no page: build it with <code>make web</code>, then build the program again.</p>"
    "</body></html>";

// Decodes once, after cutting the query and fragment: "/a%20b.js?v=1" gives "/a b.js", while
// "/a%3Fb" keeps its question mark as part of the name.
std::optional<std::string> app_path_of(std::string_view uri) {
  const std::string prefix = std::string(kAppOrigin) + "/";
  if (!uri.starts_with(prefix)) return std::nullopt;
  // One less than the prefix, so the path keeps its leading slash.
  std::string_view raw = uri.substr(prefix.size() - 1);
  raw = raw.substr(0, raw.find_first_of("?#"));
  std::string path;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      path += raw[i];
      continue;
    }
    // Both digits must be present: in "/%4" the percent sign is at 1 and the size is 3, so 1 + 2
    // >= 3 refuses it.
    if (i + 2 >= raw.size()) return std::nullopt;
    const int high = hex_value(raw[i + 1]);
    const int low = hex_value(raw[i + 2]);
    // Refuses bad digits and "%00", which would put a zero byte in the path. "%41" gives 4 * 16 +
    // 1 = 65, the letter "A".
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Only the root stands for the index page; other paths ending in a slash are looked up as they
  // are.
  if (path == "/") return std::string("/index.html");
  return path;
}

// Keeps the scheme, host and port and drops the rest. The scheme must be in lower case, and an
// empty host gives nothing.
std::optional<std::string> http_origin_of(std::string_view url) {
  std::string_view rest;
  std::string scheme;
  if (url.starts_with("http://")) {
    scheme = "http://";
  } else if (url.starts_with("https://")) {
    scheme = "https://";
  } else {
    return std::nullopt;
  }
  rest = url.substr(scheme.size());
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty()) return std::nullopt;
  for (char c : authority) {
    if (!is_host_char(c)) return std::nullopt;
  }
  return scheme + std::string(authority);
}

// The origin is inserted as it stands, so it must be a single plain origin. When it is empty, the
// page can connect only to its own origin.
std::string content_security_policy(std::string_view service_origin) {
  std::string connect = "'self'";
  if (!service_origin.empty()) {
    connect += ' ';
    connect += service_origin;
  }
  return "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob: https:; "
         "font-src 'self'; connect-src " +
         connect +
         "; media-src 'none'; object-src 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'; "
         "manifest-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

SchemeReply answer_app_request(std::span<const EmbeddedAsset> table, std::string_view uri,
                               std::string_view service_origin) {
  SchemeReply reply;
  // Set before the lookup, so the error replies carry the same headers.
  reply.headers = {
      {"Content-Security-Policy", content_security_policy(service_origin)},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-cache"},
  };
  const std::optional<std::string> path = app_path_of(uri);
  const EmbeddedAsset* asset = path ? find_asset(table, *path) : nullptr;
  if (asset != nullptr) {
    // Unpacked anew for each request. A failure answers 500 with the error's text rather than 404,
    // since the asset does exist.
    Result<std::string> bytes = decompress_asset(*asset);
    if (bytes.ok()) {
      reply.content_type = std::string(mime_type_for(*path));
      reply.body = std::move(bytes).value();
      return reply;
    }
    reply.status = 500;
    reply.content_type = "text/plain";
    reply.body = bytes.error_text();
    return reply;
  }
  // The notice appears only when no assets are embedded at all; a filled table that lacks the
  // index page answers 404.
  if (table.empty() && path && *path == "/index.html") {
    reply.content_type = "text/html";
    reply.body = std::string(kNoPageNotice);
    return reply;
  }
  reply.status = 404;
  reply.content_type = "text/plain";
  reply.body = "Not found";
  return reply;
}

namespace {

struct SchemeSettings {
  std::string service_origin;
};

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* settings = static_cast<const SchemeSettings*>(data);
  SchemeReply reply = answer_app_request(embedded_assets(), webkit_uri_scheme_request_get_uri(request),
                                         settings->service_origin);
  const gsize length = reply.body.size();
  // Copies the body, so WebKit can go on reading the stream after `reply` is gone.
  g_autoptr(GBytes) bytes = g_bytes_new(reply.body.data(), length);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(reply.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, reply.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // With headers of its own the response takes its type from them too.
  soup_message_headers_set_content_type(headers, reply.content_type.c_str(), nullptr);
  for (const auto& [name, value] : reply.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The response takes the headers over.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, std::string service_origin) {
  // On the heap because requests arrive long after this function has returned; WebKit calls the
  // deleter below when it drops the registration.
  auto* settings = new SchemeSettings{std::move(service_origin)};
  webkit_web_context_register_uri_scheme(
      context, kAppScheme, &on_app_request, settings,
      [](gpointer data) { delete static_cast<SchemeSettings*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Lets WebKit treat the page as a secure context's content, as it does with HTTPS, when it
  // judges mixed content.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
}

}  // namespace tidemarrow::shell
