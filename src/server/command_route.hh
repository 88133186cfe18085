#pragma once
// POST /api/invoke/<name>: a command's JSON arguments in, {"ok":…} or
// {"error":…} out, behind the session token. Independent of the HTTP
// library: the route glue hands it the name, the body and the
// Authorization header once the request has passed its guards.
//
// Sessions live in the service's session store, which the call's session
// names as its sign-ins (the bearer token is its key): a command that signs
// in answers the new session's token, which goes out in the
// "x-session-token" header, and one that signs out ends the session it is
// sent with. What each command needs of a session is its descriptor's: a
// call the dispatcher would refuse for want of a live session is answered
// 401 "Not signed in" here, one it would answer null is answered null (see
// session_use.hh). The session's person is the viewer of that one call and
// of no other. The commands anyone may send that leave a trace (page error
// reports, taken before sign-in too, since the sign-in screen has failures
// of its own to report) are limited per client: a session may send at most
// 60 a minute, and so may each client address without a session, whose
// calls are also bounded in size; so no client can fill the error log.
// Past the count they are refused with 429, past the size with 413.
//
// Each call's Context carries the client's address, which the sign-in
// limits count by, and an event sink that reaches the event streams of the
// call's own session (and the backend's listener of every event, when it
// has one). Each call is built through the large-answer policy
// (`answers/large_answers.hh`): calls the backend answers in the
// dispatcher's own step take turns, and a large answer is shared with the
// equal ones being sent before its turn ends, so that no answer but the one
// being built is ever held apart from the ones being sent.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/answers/large_answers.hh"
#include "server/call_quota.hh"
#include "server/events/event_hub.hh"
#include "server/reply_mapping.hh"
#include "server/service_backend.hh"
#include "server/session_store.hh"

namespace tidemarrow::server {

inline constexpr int kClientErrorsPerMinute = 60;
inline constexpr std::string_view kTooManyClientErrorsText = "Too many error reports: try again in a minute";
// The body of a report sent without a session; the log keeps at most 8,000
// characters of a message anyway.
inline constexpr std::size_t kMaxClientErrorBodyBytes = 64 * 1024;
inline constexpr std::string_view kClientErrorTooLargeText = "Error report too large";

// The header of the snapshot version a page holds; the answer then names
// its own version in its body (see reply_mapping.hh).
inline constexpr const char* kTimelineSinceHeader = "x-timeline-since";

inline constexpr std::string_view kBodyNotJsonText = "Request body is not valid JSON";
inline constexpr std::string_view kBodyNotObjectText = "Request body must be a JSON object";
inline constexpr std::string_view kBodyTooDeepText = "Request body is nested too deeply";

struct CommandRequest {
  std::string_view command;
  std::string_view body;
  std::optional<std::string_view> authorization;
  // The client's address as the connection shows it; empty when unknown.
  std::string_view client_address;
  // The "x-timeline-since" header: the snapshot version the client holds
  // (any other text for none), when it takes a timeline answer as what
  // changed since it.
  std::optional<std::string_view> timeline_since;
};

class CommandRoute {
 public:
  // All must outlive the route; `backend.dispatcher` must be set. Without
  // a hub, calls send their events to the backend's listener only.
  CommandRoute(const ServiceBackend& backend, SessionStore& sessions, std::shared_ptr<EventHub> events = nullptr);
  ~CommandRoute();

  HttpReply handle(const CommandRequest& request) const;

  // Who opens an event stream: the key the streams of a live session are
  // kept under (its token's hash) and the session's person; nothing
  // without a live session. Opening a stream is a use of the session.
  struct EventViewer {
    std::string key;
    std::string person_id;
  };
  std::optional<EventViewer> event_viewer_of(std::optional<std::string_view> authorization) const;
  // Whether the session of an open stream still lives, without renewing
  // it: a stream left open does not keep its session alive.
  bool event_session_lives(std::string_view authorization) const;
  EventHub* events() const { return events_.get(); }
  // The large answers being sent, and their compressed forms.
  LargeAnswers& answers() const { return *answers_; }

 private:
  struct Viewer {
    std::string token;
    std::string person_id;
  };
  // The live session of the Authorization header and its person.
  Result<std::optional<Viewer>> viewer_of(std::optional<std::string_view> authorization) const;
  // The refusal of a call limited per client past its size or its count;
  // nothing when it may run.
  std::optional<HttpReply> refuse_client_error(const std::optional<Viewer>& viewer,
                                               const CommandRequest& request) const;

  const ServiceBackend& backend_;
  std::unique_ptr<ServiceSignIns> sign_ins_;
  std::shared_ptr<EventHub> events_;
  std::unique_ptr<CallQuota> client_errors_;
  std::unique_ptr<LargeAnswers> answers_;
};

}  // namespace tidemarrow::server
