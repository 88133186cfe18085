/*
 * Decides whether a link may leave the app and, if so, hands it to a launcher. open_outside asks
 * may_open_outside first, so a refused link never reaches the launcher; the policy reads the
 * scheme, and GLib parses web links to find their host.
 */
#include "shell/opener.hh"

#include <gio/gio.h>

#include <algorithm>

namespace tidemarrow::shell {
namespace {

bool is_scheme_char(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

std::string lower_scheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_char(url[i], i == 0)) return {};
    scheme += static_cast<char>(url[i] >= 'A' && url[i] <= 'Z' ? url[i] - 'A' + 'a' : url[i]);
  }
  return scheme;
}

bool has_blank_or_control(std::string_view url) {
  return std::any_of(url.begin(), url.end(), [](char c) {
    // As a signed char, UTF-8 bytes from 0x80 up would be negative and count as control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
}

bool web_link_with_host(const std::string& url) {
  g_autoptr(GUri) parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return false;
  const char* host = g_uri_get_host(parsed);
  return host != nullptr && *host != '\0';
}

}  // namespace

bool may_open_outside(std::string_view url, LinkUse use) {
  if (url.empty() || has_blank_or_control(url)) return false;
  const std::string scheme = lower_scheme(url);
  if (scheme == "http" || scheme == "https") return web_link_with_host(std::string(url));
  if (use == LinkUse::OpenerCommand && (scheme == "mailto" || scheme == "tel")) {
    // Something must follow the colon: "tel:" has 4 characters, not more than 3 + 1, and is
    // refused.
    return url.size() > scheme.size() + 1;
  }
  return false;
}

Status SystemUriLauncher::launch(const std::string& uri) {
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    return make_error(error != nullptr ? std::string(error->message) : std::string(kLinkRefusedText));
  }
  return {};
}

Status open_outside(UriLauncher& launcher, std::string_view url, LinkUse use) {
  if (!may_open_outside(url, use)) return make_error(std::string(kLinkRefusedText));
  return launcher.launch(std::string(url));
}

}  // namespace tidemarrow::shell
