#pragma once
// What every request passes before its route: the Host and Origin guards
// (`request_guards.hh`), CORS headers for configured origins, CORS
// preflights answered, and the client's Accept-Encoding set aside.
//
// The library compresses by the request's Accept-Encoding, with Brotli at
// its slowest setting: seconds of work for one timeline. So the header is
// moved out of its sight, and a command's reply is compressed on the
// service's own terms (`answers/large_answers.hh`), which read it back
// through `accepted_encodings`.

#include <optional>
#include <string_view>

#include <httplib.h>

#include "server/request_guards.hh"

namespace tidemarrow::server {

inline constexpr const char* kAcceptEncoding = "Accept-Encoding";

// Handled: refused, or a preflight answered; Unhandled: on to the routes.
httplib::Server::HandlerResponse guard_request(const GuardPolicy& policy, const httplib::Request& req,
                                               httplib::Response& res);

// The Accept-Encoding the client sent, all of its lines joined by commas;
// nullopt when it sent none. Only after `guard_request`.
std::optional<std::string_view> accepted_encodings(const httplib::Request& req);

}  // namespace tidemarrow::server
