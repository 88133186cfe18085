#include "server/command_route.hh"

#include "base/json/bounded_parse.hh"

#include <nlohmann/json.hpp>

#include "server/claims.hh"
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

std::optional<std::string> typed_login(const dispatch::Arguments& args) {
  const nlohmann::json* typed = args.find("login");
  if (typed != nullptr && typed->is_string()) return typed->get<std::string>();
  return std::nullopt;
}

// The account's own spelling of its login, from the sign-in result, else
// the login as typed.
std::optional<std::string> signed_in_login(const dispatch::JsonText& result, std::optional<std::string> typed) {
  const nlohmann::json user = nlohmann::json::parse(result.view(), nullptr, /*allow_exceptions=*/false);
  if (user.is_object()) {
    const auto login = user.find("login");
    if (login != user.end() && login->is_string()) return login->get<std::string>();
  }
  return typed;
}

}  // namespace

bool callable_without_session(std::string_view command) {
  return command == kAuthSessionCommand || command == kAuthLoginCommand || command == kLogClientErrorCommand;
}

CommandRoute::CommandRoute(const ServiceBackend& backend, SessionStore& sessions, std::shared_ptr<EventHub> events)
    : backend_(backend), sessions_(sessions), events_(std::move(events)), client_errors_(std::make_unique<CallQuota>(kClientErrorsPerMinute, 60'000)),
      answers_(std::make_unique<LargeAnswers>()) {}

CommandRoute::~CommandRoute() = default;

Result<std::optional<CommandRoute::Viewer>> CommandRoute::viewer_of(
    std::optional<std::string_view> authorization) const {
  if (!authorization) return std::optional<Viewer>{};
  const std::optional<std::string_view> token = bearer_token(*authorization);
  if (!token) return std::optional<Viewer>{};
  const std::optional<std::string> login = sessions_.login_of(*token);
  if (!login) return std::optional<Viewer>{};
  TRY_ASSIGN(const std::optional<std::string> person, backend_.person_of_login(*login));
  if (!person) {
    // The account is gone: so is every way of acting as it.
    (void)sessions_.revoke(*token);
    return std::optional<Viewer>{};
  }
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
  const std::optional<std::string> login = sessions_.live_login_of(*token);
  if (!login) return false;
  const Result<std::optional<std::string>> person = backend_.person_of_login(*login);
  return person.ok() && person.value().has_value();
}

HttpReply CommandRoute::sign_in(std::optional<std::string> typed, dispatch::Reply reply) const {
  if (!reply.ok()) return reply_for(std::move(reply));
  const std::optional<std::string> login = signed_in_login(reply.value(), std::move(typed));
  if (!login) return error_reply(kStatusInternalError, "The sign-in answered no login");
  Result<std::string> token = sessions_.start(*login);
  if (!token.ok()) return error_reply(kStatusInternalError, "Could not keep the session: " + token.error_text());
  HttpReply out = reply_for(std::move(reply));
  out.session_token = std::move(token).value();
  return out;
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
  if (!backend_.dispatcher->knows(name)) {
    return error_reply(kStatusNotFound, dispatch::command_not_found_text(name));
  }
  Result<std::optional<Viewer>> viewer = viewer_of(request.authorization);
  if (!viewer.ok()) return error_reply(kStatusInternalError, viewer.error_text());
  // A report past its bounds is refused before its body is parsed.
  if (name == kLogClientErrorCommand) {
    if (std::optional<HttpReply> refused = refuse_client_error(viewer.value(), request)) return std::move(*refused);
  }

  Result<dispatch::Arguments> args = arguments_of(request.body);
  if (!args.ok()) return error_reply(kStatusBadRequest, args.error_text());
  if (!viewer.value()) {
    if (name == kAuthSessionCommand) return ok_reply("null");
    if (!callable_without_session(name)) return error_reply(kStatusUnauthorized, kNotSignedInText);
  }

  dispatch::Context ctx;
  ctx.session = dispatch::Session::service_token(viewer.value() ? viewer.value()->person_id : std::string());
  ctx.transport = dispatch::Transport::Service;
  ctx.client = std::string(request.client_address);
  ctx.clock = backend_.clock;
  ctx.window = nullptr;
  // A large answer the dispatcher shares between calls (the timeline for
  // one viewer between two writes) is sent from its one copy.
  ctx.takes_shared_answers = true;
  // Many people's pages share this service: a whole-row write names its rows' versions.
  ctx.row_versions = dispatch::RowVersions::Required;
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

  if (Status claims = check_actor_claims(args.value(), ctx); !claims.ok()) {
    return error_reply(kStatusOk, claims.error_text());
  }
  // A check the backend adds runs in the same step of the dispatcher as the
  // command (and its declared right): a role changed by another call lands
  // before the check or after the write, never in between.
  ctx.pre_run_check = backend_.check_right_claims;

  // Logging out ends the session whatever the command answers: the client
  // drops its token either way.
  Status revoked;
  if (name == kAuthLogoutCommand) revoked = sessions_.revoke(viewer.value()->token);

  std::optional<std::string> login = name == kAuthLoginCommand ? typed_login(args.value()) : std::nullopt;
  dispatch::Reply reply = answers_->build(backend_.answers_in_step && backend_.answers_in_step(name), [&] {
    return backend_.dispatcher->call_and_wait(name, std::move(args).value(), std::move(ctx));
  });
  if (name == kAuthLoginCommand) return sign_in(std::move(login), std::move(reply));
  HttpReply out = reply_for(std::move(reply));
  if (!revoked.ok()) return error_reply(kStatusInternalError, "Could not end the session: " + revoked.error_text());
  return out;
}

}  // namespace tidemarrow::server
