#pragma once
// The checks every request passes before it reaches a command, as pure
// functions over header texts:
// - Host: only names the service is really reached by (the loopback names,
//   its own address, configured names), so a page of another site whose
//   name was pointed at this machine (DNS rebinding) is refused;
// - Origin: a browser call from another site is refused; only the
//   service's own origin and configured ones (the desktop window's scheme
//   origin) may call it, and only those get CORS headers;
// - Content-Type: commands take "application/json" only, which a plain
//   HTML form cannot send;
// - the body cap and the bearer token's form.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hh"
#include "server/serve/serve_options.hh"

namespace tidemarrow::server {

inline constexpr std::size_t kMaxBodyBytes = 8 * 1024 * 1024;

struct GuardPolicy {
  // "http" or "https".
  std::string scheme = "http";
  // Lower-case host names and addresses, IPv6 ones in brackets ("[::1]").
  std::vector<std::string> allowed_hosts;
  // Lower-case origins ("scheme://host[:port]") allowed besides the
  // service's own.
  std::vector<std::string> allowed_origins;
};

// The loopback names, the bound address (unless it is a wildcard) and the
// configured names; the configured origins.
GuardPolicy guard_policy_for(const ServeOptions& options);

// The host part of a Host header ("name", "name:port", "[v6]:port"),
// lower-cased; nullopt when the header is not of that form.
std::optional<std::string> host_name_of(std::string_view host_header);

bool host_allowed(const GuardPolicy& policy, std::string_view host_header);

enum class OriginVerdict {
  None,          // no Origin header: not a cross-site browser call
  SameOrigin,    // the page the service itself serves
  AllowedCross,  // a configured origin: answered with CORS headers
  Refused,
};

// `origin` is the Origin header (nullopt when absent), `host_header` the
// request's Host header, already checked.
OriginVerdict judge_origin(const GuardPolicy& policy, std::optional<std::string_view> origin,
                           std::string_view host_header);

// "application/json", any case, parameters such as "; charset=utf-8" allowed.
bool is_json_content_type(std::string_view content_type);

// The token of "Bearer <token>" (the scheme in any case); nullopt for any
// other form.
std::optional<std::string_view> bearer_token(std::string_view authorization);

}  // namespace tidemarrow::server
