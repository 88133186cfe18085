/*
 * Registers five commands that act on the desktop window, and decides which addresses its pane may
 * load. An address to open runs through check_asana_pane_url, and one the pane is asked to show
 * through pane_keeps_inside. Both rest on read_domain_address, which splits the text into scheme,
 * credentials, host and port and builds a new address from those parts. The window receives that
 * rebuilt address and not the caller's text, so the host that was compared is the host in the
 * address it loads. Keep-awake works apart from this, on one handle in KeepAwakeState that is
 * swapped under the state's lock.
 */
#include "app/commands/window_commands.hh"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "app/dispatch/command.hh"
#include "base/ascii.hh"

namespace tidemarrow::commands {
namespace {

using dispatch::command;
using dispatch::Context;
using dispatch::Mode;
using dispatch::required;
using dispatch::Right;
using dispatch::state;

// ---- the pane's address -------------------------------------------------------
//
// The address is read the way a browser's URL parser reads it, as far as the
// host goes: the pane's web view parses the address again, and the host it
// finds must be the one admitted here. So the authority ends at the same
// characters ("/", "\", "?", "#"), the credentials end at its last "@", and
// the host's escapes are resolved before it is compared.

constexpr std::array<std::string_view, 6> kSpecialSchemes{"http", "https", "ws", "wss", "ftp", "file"};

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that is_hex accepts; a capital is lowered first, so 'F' gives 'f' - 'a' + 10
// = 15.
int hex_value(char c) { return is_digit(c) ? c - '0' : lower_ascii(c) - 'a' + 10; }

// Leading and trailing blanks and control characters go; tabs and line
// breaks go wherever they are.
std::string clean_input(std::string_view text) {
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
  // count as blank.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// Answers the text before the first colon in lower case. It has as many characters as in the
// input, which read_domain_address relies on when it cuts the scheme off by its size.
// "app.asana.com/x" has no colon and "1a:b" starts with a digit, so both give nullopt.
std::optional<std::string> scheme_of(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) return std::nullopt;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme += lower_ascii(c);
  }
  return scheme;
}

// Decodes in a single pass: "%41" becomes "A", but "%2541" becomes "%41" and is not decoded again.
// An escape without two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Applied to the host after decoding, so "%2F" is refused just like a plain "/", and so is a "%"
// that decoding left over.
bool forbidden_in_domain(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte <= 0x20 || byte == 0x7f) return true;
  return std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

// A browser reads a host whose last label is a number as an IPv4 address.
bool ends_in_number(std::string_view host) {
  // One closing dot is the root label, not an empty last one: "1.2.3.4." still ends in the number
  // 4.
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const std::size_t dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  if (std::all_of(last.begin(), last.end(), is_digit)) return true;
  return last.size() >= 2 && last[0] == '0' && lower_ascii(last[1]) == 'x' &&
         std::all_of(last.begin() + 2, last.end(), is_hex);
}

// One part of an IPv4 address as browsers take it: hexadecimal after "0x", octal after a leading
// 0, else decimal. "0x7f" and "0177" both pass as 127, "08" fails because 8 is no octal digit, and
// a bare "0x" passes as zero.
bool is_ipv4_part(std::string_view part) {
  if (part.empty()) return false;
  std::uint64_t value = 0;
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && lower_ascii(part[1]) == 'x') {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  for (char c : part) {
    // 99 is above each of the bases, so a character that is no hex digit fails the same test as a
    // digit too large for the base.
    const int digit = is_hex(c) ? hex_value(c) : 99;
    if (digit >= base) return false;
    value = value * base + digit;
    // Tested at each digit, so the value stays within 32 bits and the next multiplication cannot
    // overflow the 64-bit one, however long the part is.
    if (value > 0xffffffffULL) return false;
  }
  return true;
}

// Accepts one to four parts, so the short form "127.1" passes and "1.2.3.4.5" does not. An empty
// part, as in "1..2", fails in is_ipv4_part.
bool is_ipv4(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::size_t parts = 0;
  while (true) {
    const std::size_t dot = host.find('.');
    if (!is_ipv4_part(host.substr(0, dot))) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts <= 4;
}

bool is_ipv6_literal(std::string_view host) {
  // The shortest literal is "[::]", four characters. Only the brackets, the characters and the
  // presence of a colon are tested, which is enough here: a host in brackets never becomes a
  // DomainAddress, whatever the answer.
  if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
  const std::string_view inner = host.substr(1, host.size() - 2);
  return inner.find(':') != std::string_view::npos &&
         std::all_of(inner.begin(), inner.end(), [](char c) { return is_hex(c) || c == ':' || c == '.'; });
}

// The characters a browser escapes in a user name or password.
std::string encode_userinfo(std::string_view text) {
  // "%" is not in this list, so escapes already present in the credentials are kept and not
  // escaped twice. "@" is byte 0x40 and becomes "%40".
  static constexpr std::string_view kEscaped = " \"#<>?`{}/:;=@[\\]^|";
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e || kEscaped.find(c) != std::string_view::npos) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

// The dot before the domain is what separates a subdomain from a look-alike: "notasana.com" ends
// with "asana.com" but has a "t" in that place. The size test demands at least one character
// before the dot, so ".asana.com" fails, and it keeps the index in range.
bool below_domain(std::string_view host, std::string_view domain) {
  return host.size() > domain.size() + 1 && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

bool host_is_admitted(std::string_view host) { return host == kAsanaWebAppHost || below_domain(host, kAsanaDomain); }

// Meant for the special schemes other than "file"; http and ws share the final 80.
std::uint32_t default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return 80;
}

// A web address whose host is a domain name, as the pane is to load it.
struct DomainAddress {
  std::string scheme;
  std::string host;
  std::string address;
};

// kNotAWebAddressText when the text is no URL; nullopt for a URL whose host
// is no domain name (another scheme, a local file, an IP address).
Result<std::optional<DomainAddress>> read_domain_address(std::string_view text) {
  // The views below (rest, authority, host_text and the others) point into this string, so it must
  // live until the address is built.
  const std::string input = clean_input(text);
  const std::optional<std::string> scheme = scheme_of(input);
  if (!scheme) return make_error(std::string(kNotAWebAddressText));
  // "app.asana.com:443" without a scheme also gets this far: the text before its colon is a valid
  // scheme, though not a special one, so the result is nullopt and not an error.
  const bool special = std::find(kSpecialSchemes.begin(), kSpecialSchemes.end(), *scheme) != kSpecialSchemes.end();
  // Any other scheme (and a local file) is an address, only never a web page.
  if (!special || *scheme == "file") return std::optional<DomainAddress>();

  std::string_view rest = std::string_view(input).substr(scheme->size() + 1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  const std::size_t authority_end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, authority_end);
  const std::string_view after = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

  std::string userinfo;
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view credentials = authority.substr(0, at);
    const std::size_t colon = credentials.find(':');
    userinfo = encode_userinfo(credentials.substr(0, colon));
    if (colon != std::string_view::npos) userinfo += ":" + encode_userinfo(credentials.substr(colon + 1));
    authority.remove_prefix(at + 1);
  }

  // The port follows the last colon outside an address in brackets.
  std::string_view host_text = authority;
  std::string_view port_text;
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  // In "[::1]:8080" the last colon comes after the bracket and starts the port; in "[::1]" it lies
  // inside, so the whole text is the host.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host_text = authority.substr(0, colon);
    port_text = authority.substr(colon + 1);
  }
  if (!std::all_of(port_text.begin(), port_text.end(), is_digit)) return make_error(std::string(kNotAWebAddressText));
  std::optional<std::uint32_t> port;
  if (!port_text.empty()) {
    std::uint32_t value = 0;
    for (char c : port_text) {
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      // Checked at each digit, so the value never exceeds 655359 and a long row of digits cannot
      // wrap round to a valid port.
      if (value > 65535) return make_error(std::string(kNotAWebAddressText));
    }
    port = value;
  }
  if (host_text.empty()) return make_error(std::string(kNotAWebAddressText));
  // Must come before the domain checks, since forbidden_in_domain refuses brackets and colons and
  // would make each IPv6 address an error.
  if (host_text.front() == '[') {
    if (!is_ipv6_literal(host_text)) return make_error(std::string(kNotAWebAddressText));
    return std::optional<DomainAddress>();
  }

  // Decoding comes first, then lower case, then the checks: "%41PP.asana.com" becomes
  // "APP.asana.com" and then "app.asana.com". In another order an escaped capital or separator
  // would slip past the step meant for it.
  std::string host = percent_decode(host_text);
  for (char& c : host) c = lower_ascii(c);
  if (std::any_of(host.begin(), host.end(), forbidden_in_domain)) return make_error(std::string(kNotAWebAddressText));
  if (ends_in_number(host)) {
    if (!is_ipv4(host)) return make_error(std::string(kNotAWebAddressText));
    return std::optional<DomainAddress>();
  }

  std::string address = *scheme + "://";
  if (!userinfo.empty()) address += userinfo + "@";
  address += host;
  if (port && *port != default_port(*scheme)) address += ":" + std::to_string(*port);
  // The path's backslashes are slashes to a browser; the query and the
  // fragment keep theirs.
  const std::size_t path_end = after.find_first_of("?#");
  std::string path(after.substr(0, path_end));
  std::replace(path.begin(), path.end(), '\\', '/');
  address += path.empty() ? "/" : path;
  if (path_end != std::string_view::npos) address += after.substr(path_end);
  return std::optional<DomainAddress>(DomainAddress{*scheme, std::move(host), std::move(address)});
}

}  // namespace

Result<std::string> check_asana_pane_url(std::string_view text) {
  TRY_ASSIGN(std::optional<DomainAddress> read, read_domain_address(text));
  // The empty optional is tested first because the other two conditions read through it. Asana's
  // bare domain is refused here, although pane_keeps_inside accepts it.
  if (!read || read->scheme != "https" || !host_is_admitted(read->host)) {
    return make_error(std::string(kOnlyAsanaPagesText));
  }
  return std::move(read->address);
}

bool pane_keeps_inside(std::string_view address) {
  // A text that cannot be read counts as outside, like a URL without a domain name; no error
  // reaches the caller.
  Result<std::optional<DomainAddress>> read = read_domain_address(address);
  if (!read.ok() || !read.value() || read.value()->scheme != "https") return false;
  const std::string& host = read.value()->host;
  return host == kAsanaDomain || below_domain(host, kAsanaDomain) || host == kGoogleSignInHost ||
         host == kMicrosoftSignInHost || below_domain(host, kMicrosoftSignInHost);
}

// Only the sizes are raised, so a width of 0 becomes 1; x and y pass through unchanged, negative
// ones too.
dispatch::PaneBounds pane_bounds(double x, double y, double width, double height) {
  return dispatch::PaneBounds{x, y, std::max(width, 1.0), std::max(height, 1.0)};
}

// The release and the new request happen under one lock, so two calls cannot interleave and leave
// a handle that belongs to neither outcome.
Status switch_keep_awake(KeepAwakeState& state, const KeepAwakeRequest& request, bool on) {
  return state.with_lock([&](std::unique_ptr<KeepAwakeState::StopHandle>& handle) -> Status {
    // The running request goes first, whatever comes next.
    handle.reset();
    if (!on) return {};
    // Calling an empty std::function throws, so this is tested before the call, but after the
    // "off" case, which needs no function.
    if (!request) return make_error(std::string(kKeepAwakeUnsupportedText));
    TRY_ASSIGN(handle, request());
    return {};
  });
}

// The arguments of each command are listed in the order its body takes them. The four doubles
// share one type, so swapping two of them would still compile and misplace the pane.
void register_window_commands(dispatch::Registry& registry, KeepAwakeRequest keep_awake) {
  registry.add(command("set_keep_awake", Mode::Sync, Right::SignedIn, state<KeepAwakeState>("state"),
                       required<bool>("on"))
                   .body([keep_awake = std::move(keep_awake)](const Context&, KeepAwakeState& awake, bool on) {
                     return switch_keep_awake(awake, keep_awake, on);
                   }));

  // The address is checked before the window is looked for: a refused page
  // is refused everywhere.
  registry.add(command("asana_pane_open", Mode::Async, Right::SignedIn, required<std::string>("url"),
                       required<double>("x"), required<double>("y"), required<double>("width"),
                       required<double>("height"))
                   .body([](const Context& ctx, std::string url, double x, double y, double width,
                            double height) -> Status {
                     TRY_ASSIGN(const std::string address, check_asana_pane_url(url));
                     TRY_ASSIGN(dispatch::WindowHost * window, dispatch::require_window(ctx));
                     return window->open_asana_pane(address, pane_bounds(x, y, width, height));
                   }));

  // Moves an open pane with the same size rule as asana_pane_open, because both go through
  // pane_bounds.
  registry.add(command("asana_pane_bounds", Mode::Async, Right::SignedIn, required<double>("x"),
                       required<double>("y"), required<double>("width"), required<double>("height"))
                   .body([](const Context& ctx, double x, double y, double width, double height) -> Status {
                     TRY_ASSIGN(dispatch::WindowHost * window, dispatch::require_window(ctx));
                     return window->set_asana_pane_bounds(pane_bounds(x, y, width, height));
                   }));

  registry.add(command("asana_pane_visible", Mode::Async, Right::SignedIn, required<bool>("visible"))
                   .body([](const Context& ctx, bool visible) -> Status {
                     TRY_ASSIGN(dispatch::WindowHost * window, dispatch::require_window(ctx));
                     return window->set_asana_pane_visible(visible);
                   }));

  registry.add(command("asana_pane_close", Mode::Async, Right::SignedIn).body([](const Context& ctx) -> Status {
    TRY_ASSIGN(dispatch::WindowHost * window, dispatch::require_window(ctx));
    return window->close_asana_pane();
  }));
}

}  // namespace tidemarrow::commands
