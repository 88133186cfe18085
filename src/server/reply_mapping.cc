#include "server/reply_mapping.hh"

#include "timeline/types/json/write.hh"

namespace tidemarrow::server {

std::string ok_body(std::string result_json) {
  constexpr std::string_view kOpen = "{\"ok\":";
  result_json.reserve(result_json.size() + kOpen.size() + 1);
  result_json.insert(0, kOpen);
  result_json += '}';
  return result_json;
}

std::string error_body(std::string_view text) {
  std::string body = "{\"error\":";
  json::append_string(body, text);
  body += '}';
  return body;
}

HttpReply reply_for(dispatch::Reply reply) {
  if (reply.ok()) return HttpReply{kStatusOk, ok_body(std::move(reply).value().text), {}};
  return HttpReply{kStatusOk, error_body(reply.error_text()), {}};
}

HttpReply error_reply(int status, std::string_view text) { return HttpReply{status, error_body(text), {}}; }

std::string_view status_text(int status) {
  switch (status) {
    case kStatusBadRequest: return "Bad request";
    case kStatusUnauthorized: return kNotSignedInText;
    case kStatusForbidden: return "Forbidden";
    case kStatusNotFound: return "Not found";
    case kStatusMethodNotAllowed: return "Method not allowed";
    case kStatusPayloadTooLarge: return "Request body too large";
    case kStatusUnsupportedMediaType: return "Content-Type must be application/json";
    default: return status >= 500 ? "Server error" : "Request refused";
  }
}

}  // namespace tidemarrow::server
