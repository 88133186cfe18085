#include "server/pre_routing.hh"

#include <string>
#include <utility>

#include "base/ascii.hh"
#include "server/command_route.hh"
#include "server/http_exchange.hh"
#include "server/reply_mapping.hh"

namespace tidemarrow::server {
namespace {

using HandlerResponse = httplib::Server::HandlerResponse;

// Where the client's Accept-Encoding is kept out of the library's sight. A
// client's own header of this name is dropped first.
constexpr const char* kSetAsideAcceptEncoding = "X-Set-Aside-Accept-Encoding";

void set_accept_encoding_aside(httplib::Request& req) {
  std::optional<std::string> accepted;
  const auto [from, to] = req.headers.equal_range(kAcceptEncoding);
  for (auto it = from; it != to; ++it) {
    // Several header lines are one list, as if joined by commas.
    if (accepted) {
      *accepted += ',';
    } else {
      accepted.emplace();
    }
    *accepted += it->second;
  }
  req.headers.erase(kAcceptEncoding);
  req.headers.erase(kSetAsideAcceptEncoding);
  if (accepted) req.headers.emplace(kSetAsideAcceptEncoding, std::move(*accepted));
}

}  // namespace

HandlerResponse guard_request(const GuardPolicy& policy, const httplib::Request& req, httplib::Response& res) {
  // The request object is the library's own, not a constant.
  set_accept_encoding_aside(const_cast<httplib::Request&>(req));
  const std::string host = req.get_header_value("Host");
  if (!host_allowed(policy, host)) {
    refuse(res, kStatusForbidden, "Host not allowed");
    return HandlerResponse::Handled;
  }
  const std::optional<std::string_view> origin = header_of(req, "Origin");
  const OriginVerdict verdict = judge_origin(policy, origin, host);
  if (verdict == OriginVerdict::Refused) {
    refuse(res, kStatusForbidden, "Origin not allowed");
    return HandlerResponse::Handled;
  }
  if (verdict == OriginVerdict::AllowedCross) {
    res.set_header("Access-Control-Allow-Origin", std::string(*origin));
    res.set_header("Vary", "Origin");
    res.set_header("Access-Control-Expose-Headers", kSessionTokenHeader);
  }
  if (req.method == "OPTIONS") {
    if (verdict != OriginVerdict::AllowedCross) {
      refuse(res, kStatusMethodNotAllowed, status_text(kStatusMethodNotAllowed));
      return HandlerResponse::Handled;
    }
    res.status = kStatusNoContent;
    // GET for the event stream, which a page on another origin reads with
    // its bearer token.
    res.set_header("Access-Control-Allow-Methods", "GET, POST");
    // The page asks for the snapshot header only where it takes what
    // changed (see command_route.hh); it is allowed when it is asked for.
    const std::string asked = lower_ascii(req.get_header_value("Access-Control-Request-Headers"));
    res.set_header("Access-Control-Allow-Headers", asked.find(kTimelineSinceHeader) == std::string::npos
                                                       ? "Content-Type, Authorization"
                                                       : std::string("Content-Type, Authorization, ") + kTimelineSinceHeader);
    res.set_header("Access-Control-Max-Age", "600");
    return HandlerResponse::Handled;
  }
  return HandlerResponse::Unhandled;
}

std::optional<std::string_view> accepted_encodings(const httplib::Request& req) {
  return header_of(req, kSetAsideAcceptEncoding);
}

}  // namespace tidemarrow::server
