/*
 * Reduces address text to one canonical spelling and works out from it which client a request
 * comes from. Addresses are compared as plain strings, so both the proxy list, at construction,
 * and every forwarded entry, before its lookup, go through the same conversion. The forwarded list
 * is walked from its right end for as long as the address reached is a listed proxy.
 */
#include "server/connections/client_address.hh"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

namespace tidemarrow::server {
namespace {

std::string_view trimmed(std::string_view text) {
  const std::size_t from = text.find_first_not_of(" \t");
  if (from == std::string_view::npos) return {};
  const std::size_t to = text.find_last_not_of(" \t");
  return text.substr(from, to - from + 1);
}

}  // namespace

std::optional<std::string> canonical_address(std::string_view text) {
  // INET6_ADDRSTRLEN includes the terminating null, so text of that length cannot be an address.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  const std::string copy(text);
  char out[INET6_ADDRSTRLEN] = {};
  in_addr v4{};
  if (::inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
    ::inet_ntop(AF_INET, &v4, out, sizeof out);
    return std::string(out);
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, copy.c_str(), &v6) != 1) return std::nullopt;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    ::inet_ntop(AF_INET, &v6.s6_addr[12], out, sizeof out);
  } else {
    ::inet_ntop(AF_INET6, &v6, out, sizeof out);
  }
  return std::string(out);
}

std::string client_group_of(const std::string& canonical) {
  in6_addr v6{};
  if (canonical.find(':') == std::string::npos || ::inet_pton(AF_INET6, canonical.c_str(), &v6) != 1) {
    return canonical;
  }
  // Clears the low 64 bits: "2001:db8:1:2::7" and "2001:db8:1:2::9" both give "2001:db8:1:2::/64".
  std::fill(v6.s6_addr + 8, v6.s6_addr + 16, 0);
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET6, &v6, text, sizeof text);
  return std::string(text) + "/64";
}

TrustedProxies::TrustedProxies(const std::vector<std::string>& addresses) {
  for (const std::string& address : addresses) {
    if (std::optional<std::string> canonical = canonical_address(address)) addresses_.insert(std::move(*canonical));
  }
}

std::string TrustedProxies::client_of(const std::string& peer, std::optional<std::string_view> forwarded_for) const {
  if (!trusts(peer) || !forwarded_for) return peer;
  std::string client = peer;
  std::string_view rest = *forwarded_for;
  while (!rest.empty()) {
    const std::size_t comma = rest.rfind(',');
    const std::string_view item = trimmed(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    std::optional<std::string> hop = canonical_address(item);
    // An empty entry between two commas also ends the walk here, with the last good hop as the
    // client.
    if (!hop) return client;
    client = std::move(*hop);
    if (!trusts(client)) return client;
  }
  return client;
}

}  // namespace tidemarrow::server
