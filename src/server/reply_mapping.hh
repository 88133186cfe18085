#pragma once
// How a command's answer, or a refusal of the transport, becomes an HTTP
// status and body. A command's result and its error text both answer 200
// (the page tells them apart by the key); the transport's own refusals
// carry their status.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatch/reply.hh"
#include "base/recurring_stretches.hh"
#include "base/spanned_text.hh"

namespace tidemarrow::server {

inline constexpr int kStatusOk = 200;
inline constexpr int kStatusNoContent = 204;
inline constexpr int kStatusBadRequest = 400;
inline constexpr int kStatusUnauthorized = 401;
inline constexpr int kStatusForbidden = 403;
inline constexpr int kStatusNotFound = 404;
inline constexpr int kStatusMethodNotAllowed = 405;
inline constexpr int kStatusPayloadTooLarge = 413;
inline constexpr int kStatusUnsupportedMediaType = 415;
inline constexpr int kStatusTooManyRequests = 429;
inline constexpr int kStatusInternalError = 500;

inline constexpr std::string_view kJsonContentType = "application/json";
inline constexpr std::string_view kNotSignedInText = "Not signed in";

struct HttpReply {
  int status = kStatusOk;
  // The body is `opening`, `text` and `closing` in turn: a result of many
  // megabytes is framed as {"ok":…} where it lies (in the spans it is made
  // of) and written out from there, never copied into a new string. The
  // text is shared, never changed: the same answer may be going to many
  // clients at once.
  std::string_view opening;
  std::shared_ptr<const SpannedText> text = std::make_shared<const SpannedText>();
  // Where `text` repeats stretches of earlier answers, when known: its
  // compressed form is then made of what was kept for them.
  std::shared_ptr<const RecurringStretches> stretches;
  std::string_view closing;
  // Set only on a successful sign-in: the new session's token, for the
  // "x-session-token" header.
  std::string session_token;
  // What `closing` lies in when it is not a constant: it lives as long as
  // any copy of the reply, or of its body being sent, holds it.
  std::shared_ptr<const std::string> trailer;

  std::size_t body_size() const { return opening.size() + text->size() + closing.size(); }
  // The three parts joined: for small bodies and for tests.
  std::string body() const;
  // The body's spans in turn, lying where the parts lie.
  std::vector<std::string_view> spans() const;
};

// {"ok":<result>} around the result's JSON text, which is kept as it is.
// For a client that named the timeline snapshot it holds, a timeline
// answer also names its version: {"ok":…,"version":V}, and when the
// result holds only what changed, the version it changed from:
// {"ok":<changes>,"version":V,"since":S}.
HttpReply ok_reply(std::string result_json);
HttpReply ok_reply(std::shared_ptr<const SpannedText> result_json);
// {"error":"<text>"}
std::string error_body(std::string_view text);

// A command's answer: 200 with {"ok":…} or {"error":…}. A shared answer
// is taken as it is, never copied.
HttpReply reply_for(dispatch::Reply reply);
HttpReply error_reply(int status, std::string_view text);

// The error text of a status the transport refuses with on its own
// ("Not found", "Request body too large", …).
std::string_view status_text(int status);

}  // namespace tidemarrow::server
