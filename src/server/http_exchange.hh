#pragma once
// The few steps every route takes with the HTTP library's request and
// response: a header's value as it stands in the request, the headers every
// JSON reply carries, and a refusal's {"error":…} body. Nothing here logs a
// request's body or headers.

#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>

namespace tidemarrow::server {

// The header that carries a new session's token; a cross-origin page may
// read it.
inline constexpr const char* kSessionTokenHeader = "x-session-token";

// The value of a request header, when the request has one; it lives in the
// request's header map for the whole request.
std::optional<std::string_view> header_of(const httplib::Request& req, const char* name);

// The status and the headers of every JSON reply: never cached, never sniffed.
void set_json_headers(httplib::Response& res, int status);
void send_json(httplib::Response& res, int status, std::string body);
// {"error":"<text>"} with the status.
void refuse(httplib::Response& res, int status, std::string_view text);

}  // namespace tidemarrow::server
