#include "server/command_route.hh"

#include "base/json/bounded_parse.hh"

#include <nlohmann/json.hpp>

#include "server/request_guards.hh"
#include "server/session_token.hh"

namespace tidemarrow::server {
namespace {

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The arguments of a body: blank is none, anything but a JSON object is
// refused (a command's keys can only be looked up in an object), and so is
// nesting past the limit, before any tree is built.
Result<dispatch::Arguments> arguments_of(std::string_view body) {
  if (is_blank(body)) return dispatch::Arguments();
  json::BoundedJson parsed = json::parse_bounded_json(body);
  if (parsed.fault == json::JsonFault::TooDeep) return make_error(std::string(kBodyTooDeepText));
  if (!parsed.ok()) return make_error(std::string(kBodyNotJsonText));
  if (!parsed.value.is_object()) return make_error(std::string(kBodyNotObjectText));
  return dispatch::Arguments::from_json(std::move(parsed.value));
}

// Whether the call failed because the sessions file could not be written
// as it signed in or out: the service's own fault, not the command's.
bool session_store_failed(const dispatch::Reply& reply) {
  if (reply.ok()) return false;
  const std::string& text = reply.error_text();
  return text.starts_with(kSessionNotKeptText) || text.starts_with(kSessionNotEndedText);
}

}  // namespace

CommandRoute::CommandRoute(const ServiceBackend& backend, SessionStore& sessions, std::shared_ptr<EventHub> events)
    : backend_(backend),
      sign_ins_(std::make_unique<ServiceSignIns>(sessions, backend.person_of_login)),
      events_(std::move(events)),
      client_errors_(std::make_unique<CallQuota>(kClientErrorsPerMinute, 60'000)),
      answers_(std::make_unique<LargeAnswers>()) {}

CommandRoute::~CommandRoute() = default;

Result<std::optional<CommandRoute::Viewer>> CommandRoute::viewer_of(
    std::optional<std::string_view> authorization) const {
  if (!authorization) return std::optional<Viewer>{};
  const std::optional<std::string_view> token = bearer_token(*authorization);
  if (!token) return std::optional<Viewer>{};
  TRY_ASSIGN(const std::optional<std::string> person, sign_ins_->person_of(*token));
  if (!person) return std::optional<Viewer>{};
  return std::optional<Viewer>(Viewer{std::string(*token), *person});
}

std::optional<CommandRoute::EventViewer> CommandRoute::event_viewer_of(
    std::optional<std::string_view> authorization) const {
  Result<std::optional<Viewer>> viewer = viewer_of(authorization);
  if (!viewer.ok() || !viewer.value()) return std::nullopt;
  return EventViewer{sha256_hex(viewer.value()->token), viewer.value()->person_id};
}

bool CommandRoute::event_session_lives(std::string_view authorization) const {
  const std::optional<std::string_view> token = bearer_token(authorization);
  if (!token) return false;
  const Result<std::optional<std::string>> person = sign_ins_->live_person_of(*token);
  return person.ok() && person.value().has_value();
}

std::optional<HttpReply> CommandRoute::refuse_client_error(const std::optional<Viewer>& viewer,
                                                          const CommandRequest& request) const {
  if (!viewer && request.body.size() > kMaxClientErrorBodyBytes) {
    return error_reply(kStatusPayloadTooLarge, kClientErrorTooLargeText);
  }
  // Counted by session (the token's hash: the token itself is kept
  // nowhere), and before sign-in by the client's address.
  const std::string key = viewer ? "session " + sha256_hex(viewer->token) : "address " + std::string(request.client_address);
  if (!client_errors_->take(key)) return error_reply(kStatusTooManyRequests, kTooManyClientErrorsText);
  return std::nullopt;
}

HttpReply CommandRoute::handle(const CommandRequest& request) const {
  const std::string_view name = request.command;
  const dispatch::CommandDescriptor* command = backend_.dispatcher->find(name);
  if (command == nullptr) return error_reply(kStatusNotFound, dispatch::command_not_found_text(name));
  Result<std::optional<Viewer>> viewer = viewer_of(request.authorization);
  if (!viewer.ok()) return error_reply(kStatusInternalError, viewer.error_text());
  // A call past its bounds is refused before its body is parsed.
  if (command->limited_per_client) {
    if (std::optional<HttpReply> refused = refuse_client_error(viewer.value(), request)) return std::move(*refused);
  }

  Result<dispatch::Arguments> args = arguments_of(request.body);
  if (!args.ok()) return error_reply(kStatusBadRequest, args.error_text());

  dispatch::Context ctx;
  ctx.session = viewer.value() ? dispatch::Session::service_token(viewer.value()->person_id, sign_ins_.get(),
                                                                  viewer.value()->token)
                               : dispatch::Session::service_token(std::string(), sign_ins_.get());
  // The dispatcher answers these two itself; over HTTP a call refused for
  // want of a session is a 401.
  switch (dispatch::admission(command->session, ctx.session)) {
    case dispatch::Admission::Runs:
      break;
    case dispatch::Admission::NotSignedIn:
      return error_reply(kStatusUnauthorized, kNotSignedInText);
    case dispatch::Admission::AnswersNull:
      return ok_reply("null");
  }
  ctx.client = std::string(request.client_address);
  ctx.clock = backend_.clock;
  ctx.window = nullptr;
  // A large answer the dispatcher shares between calls (the timeline for
  // one viewer between two writes) is sent from its one copy.
  ctx.takes_shared_answers = true;
  // Many people's pages share this service: a whole-row write names its rows' versions.
  ctx.row_versions = dispatch::RowVersions::Required;
  // Our page names the snapshot it holds, and may be answered with what
  // changed since (see readmodel/answer_changes.hh); no other client is.
  if (request.timeline_since) ctx.snapshot_held = std::string(*request.timeline_since);
  if (viewer.value()) {
    // The session's own streams, keyed by the token's hash like everything
    // else kept of a session; no other session hears of this call.
    std::shared_ptr<EventHub> hub = events_;
    dispatch::EventSink every = backend_.every_event;
    std::string key = sha256_hex(viewer.value()->token);
    if (hub || every) {
      ctx.events = [hub, every, key](std::string_view event, const std::string& payload) {
        if (hub) hub->publish(key, event, payload);
        if (every) every(event, payload);
      };
    }
  }

  dispatch::Reply reply = answers_->build(backend_.answers_in_step && backend_.answers_in_step(name), [&] {
    return backend_.dispatcher->call_and_wait(name, std::move(args).value(), std::move(ctx));
  });
  // A sign-in's new session goes to its client in the reply's header.
  std::string session_token = reply.ok() ? std::move(reply->session_key) : std::string();
  if (session_store_failed(reply)) return error_reply(kStatusInternalError, reply.error_text());
  HttpReply out = reply_for(std::move(reply));
  out.session_token = std::move(session_token);
  return out;
}

}  // namespace tidemarrow::server
