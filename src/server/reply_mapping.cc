/*
 * Builds replies as an opening, a shared text and a closing, which are listed as spans or joined
 * into one string. A command's reply is first framed with constant text, and its closing is then
 * replaced by a longer one when a snapshot version is known. Opening and closing are mere views,
 * so what they point at must outlive the reply.
 */
#include "server/reply_mapping.hh"

#include "base/json/write.hh"

namespace tidemarrow::server {

std::string HttpReply::body() const {
  std::string out;
  out.reserve(body_size());
  for (const std::string_view span : spans()) out += span;
  return out;
}

// The views stay valid only while something holds the reply's text and trailer.
std::vector<std::string_view> HttpReply::spans() const {
  std::vector<std::string_view> out;
  // Room for the opening and closing too; an error reply has neither and lists just its text.
  out.reserve(text->spans().size() + 2);
  if (!opening.empty()) out.push_back(opening);
  out.insert(out.end(), text->spans().begin(), text->spans().end());
  if (!closing.empty()) out.push_back(closing);
  return out;
}

HttpReply ok_reply(std::string result_json) {
  // Moved, not copied: the text's bytes stay where the command wrote them.
  return ok_reply(std::make_shared<const SpannedText>(std::move(result_json)));
}

HttpReply ok_reply(std::shared_ptr<const SpannedText> result_json) {
  HttpReply reply;
  reply.opening = "{\"ok\":";
  reply.text = std::move(result_json);
  reply.closing = "}";
  return reply;
}

std::string error_body(std::string_view text) {
  std::string body = "{\"error\":";
  // append_string supplies the quotes around the text, which is why the literal before it ends at
  // the colon.
  json::append_string(body, text);
  body += '}';
  return body;
}

HttpReply reply_for(dispatch::Reply reply) {
  if (!reply.ok()) return error_reply(kStatusOk, reply.error_text());
  dispatch::JsonText& json = reply.value();
  // The stretches describe the shared text only.
  std::shared_ptr<const RecurringStretches> stretches = json.shared ? std::move(json.stretches) : nullptr;
  // Moving json.shared leaves it null, so whether to keep the stretches had to be decided before
  // this line.
  HttpReply out = json.shared ? ok_reply(std::move(json.shared)) : ok_reply(std::move(json.text));
  out.stretches = std::move(stretches);
  // With version "7" and no since, the closing "}" becomes ,"version":"7"} and still ends the
  // object that the opening began.
  if (!json.snapshot_version.empty()) {
    std::string trailer = ",\"version\":";
    json::append_string(trailer, json.snapshot_version);
    if (!json.changes_since.empty()) {
      trailer += ",\"since\":";
      json::append_string(trailer, json.changes_since);
    }
    trailer += '}';
    out.trailer = std::make_shared<const std::string>(std::move(trailer));
    // The string sits behind a shared pointer, so this view survives copies and moves of the
    // reply; a short string held directly could move its characters along with it.
    out.closing = *out.trailer;
  }
  return out;
}

HttpReply error_reply(int status, std::string_view text) {
  HttpReply reply;
  reply.status = status;
  reply.text = std::make_shared<const SpannedText>(error_body(text));
  return reply;
}

std::string_view status_text(int status) {
  switch (status) {
    case kStatusBadRequest: return "Bad request";
    case kStatusUnauthorized: return kNotSignedInText;
    case kStatusForbidden: return "Forbidden";
    case kStatusNotFound: return "Not found";
    case kStatusMethodNotAllowed: return "Method not allowed";
    case kStatusPayloadTooLarge: return "Request body too large";
    case kStatusUnsupportedMediaType: return "Content-Type must be application/json";
    // Statuses without a text of their own land here: 429 gives "Request refused", 500 "Server
    // error".
    default: return status >= 500 ? "Server error" : "Request refused";
  }
}

}  // namespace tidemarrow::server
