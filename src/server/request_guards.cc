/*
 * Turns the serve options into lower-case lists of hosts and origins, then judges header texts by
 * exact match against them. Header values are lower-cased as well, since a match depends on both
 * sides having the same form. The Host check has to come before the Origin check, because an
 * origin counts as the service's own when it agrees with the Host text.
 */
#include "server/request_guards.hh"

#include <algorithm>

namespace tidemarrow::server {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A configured host as the Host header would carry it.
std::string host_form(std::string_view host) {
  std::string lowered = lower_ascii(host);
  // A bare "::1" becomes "[::1]", the form host_name_of returns for an address; one already in
  // brackets is left alone.
  if (lowered.find(':') != std::string::npos && !lowered.starts_with('[')) return "[" + lowered + "]";
  return lowered;
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

GuardPolicy guard_policy_for(const ServeOptions& options) {
  GuardPolicy policy;
  policy.scheme = options.uses_tls() ? "https" : "http";
  policy.allowed_hosts = {"localhost", "127.0.0.1", "[::1]"};
  const std::string bound = host_form(options.host);
  // A wildcard says where to listen and is no name to be reached by, so it is not added. "::" has
  // its brackets by now, hence "[::]".
  const bool wildcard = bound.empty() || bound == "0.0.0.0" || bound == "[::]";
  if (!wildcard && !contains(policy.allowed_hosts, bound)) policy.allowed_hosts.push_back(bound);
  for (const std::string& host : options.allowed_hosts) {
    std::string form = host_form(host);
    if (!contains(policy.allowed_hosts, form)) policy.allowed_hosts.push_back(std::move(form));
  }
  for (const std::string& origin : options.allowed_origins) {
    std::string form = lower_ascii(origin);
    while (form.ends_with('/')) form.pop_back();
    policy.allowed_origins.push_back(std::move(form));
  }
  return policy;
}

std::optional<std::string> host_name_of(std::string_view host_header) {
  std::string_view header = trim_blanks(host_header);
  std::string_view name;
  std::string_view rest;
  if (header.starts_with('[')) {
    const std::size_t close = header.find(']');
    // A close at index 1 means empty brackets, "[]".
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    name = header.substr(0, close + 1);
    const std::string_view inside = name.substr(1, name.size() - 2);
    // Only the characters are checked, not that they form a real address; a malformed one still
    // has to match an allowed host.
    const bool address_chars = std::all_of(inside.begin(), inside.end(), [](char c) {
      return c == ':' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    if (!address_chars) return std::nullopt;
    rest = header.substr(close + 1);
  } else {
    const std::size_t colon = header.find(':');
    // Without a colon the count is npos, and the whole header is the name.
    name = header.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : header.substr(colon);
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_name_char)) return std::nullopt;
  }
  // After the name comes nothing, or a colon and at least one digit: "localhost:8080" passes,
  // "localhost:" and "localhost:80x" do not. The port's range is not checked.
  if (!rest.empty() && !(rest.front() == ':' && is_digits(rest.substr(1)))) return std::nullopt;
  return lower_ascii(name);
}

bool host_allowed(const GuardPolicy& policy, std::string_view host_header) {
  const std::optional<std::string> name = host_name_of(host_header);
  // The port is already dropped, so an allowed host passes on any port.
  return name && contains(policy.allowed_hosts, *name);
}

OriginVerdict judge_origin(const GuardPolicy& policy, std::optional<std::string_view> origin,
                           std::string_view host_header) {
  if (!origin) return OriginVerdict::None;
  const std::string given = lower_ascii(trim_blanks(*origin));
  if (given == policy.scheme + "://" + lower_ascii(trim_blanks(host_header))) return OriginVerdict::SameOrigin;
  // "null" (a sandboxed frame, a file page) is never an app origin.
  if (given != "null" && contains(policy.allowed_origins, given)) return OriginVerdict::AllowedCross;
  return OriginVerdict::Refused;
}

bool is_json_content_type(std::string_view content_type) {
  // Without a semicolon the whole text is taken, so parameters are ignored whether or not there
  // are any.
  const std::string_view media = trim_blanks(content_type.substr(0, content_type.find(';')));
  return lower_ascii(media) == "application/json";
}

// The result points into the given text, which must outlive it. The token keeps its case; only the
// scheme is compared in lower case.
std::optional<std::string_view> bearer_token(std::string_view authorization) {
  const std::string_view header = trim_blanks(authorization);
  constexpr std::string_view kScheme = "bearer ";
  if (header.size() <= kScheme.size() || lower_ascii(header.substr(0, kScheme.size())) != kScheme) {
    return std::nullopt;
  }
  const std::string_view token = trim_blanks(header.substr(kScheme.size()));
  if (token.empty()) return std::nullopt;
  return token;
}

}  // namespace tidemarrow::server
