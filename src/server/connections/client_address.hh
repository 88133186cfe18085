#pragma once
// Who a request comes from. The socket's peer, unless that peer is a proxy
// the service was told to trust: then the client is read from the
// X-Forwarded-For list the proxy appends to, taking the right-most address
// that is not itself a trusted proxy (each proxy appends the address it
// was reached from, so everything left of that is the client's own say).
// A header from any other peer is ignored: anyone can send one.
//
//   TrustedProxies proxies({"127.0.0.1"});
//   proxies.client_of("127.0.0.1", "203.0.113.9, 198.51.100.7")  // "198.51.100.7"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tidemarrow::server {

// The address in its one canonical text ("192.0.2.7", "2001:db8::1"; an
// IPv4 address mapped into IPv6 as IPv4), or nullopt when it is none.
std::optional<std::string> canonical_address(std::string_view text);

// An address as one client for the connection caps: an IPv4 address as it
// is, an IPv6 one as its /64 network (one subscriber's usual share, so that
// hopping between its addresses gains nothing), e.g. "2001:db8:1:2::/64".
std::string client_group_of(const std::string& canonical);

class TrustedProxies {
 public:
  TrustedProxies() = default;
  // Addresses that are not addresses are left out (the settings check them).
  explicit TrustedProxies(const std::vector<std::string>& addresses);

  bool empty() const { return addresses_.empty(); }
  // `peer` is canonical.
  bool trusts(const std::string& peer) const { return addresses_.count(peer) > 0; }

  // The client of a request from `peer` (canonical) with the given
  // X-Forwarded-For value (several header lines joined by commas). When
  // the list runs out of addresses, or holds something that is not one,
  // the client is the last hop that was trusted to say.
  std::string client_of(const std::string& peer, std::optional<std::string_view> forwarded_for) const;

 private:
  std::set<std::string> addresses_;
};

}  // namespace tidemarrow::server
