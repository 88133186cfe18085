/*
 * Reads request headers and builds JSON replies; a refusal is an error body sent the same way as
 * other JSON.
 */
#include "server/http_exchange.hh"

#include <utility>

#include "server/reply_mapping.hh"

namespace tidemarrow::server {

std::optional<std::string_view> header_of(const httplib::Request& req, const char* name) {
  if (!req.has_header(name)) return std::nullopt;
  const auto it = req.headers.find(name);
  return std::string_view(it->second);
}

void set_json_headers(httplib::Response& res, int status) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  // The header map allows duplicates and set_header adds to it, so an earlier Content-Type must go
  // first.
  res.headers.erase("Content-Type");
}

void send_json(httplib::Response& res, int status, std::string body) {
  set_json_headers(res, status);
  res.set_header("Content-Type", std::string(kJsonContentType));
  res.body = std::move(body);
}

void refuse(httplib::Response& res, int status, std::string_view text) { send_json(res, status, error_body(text)); }

}  // namespace tidemarrow::server
