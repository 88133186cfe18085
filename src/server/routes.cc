#include "server/routes.hh"

#include <chrono>
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/crash_handler.hh"
#include "server/answers/large_answers.hh"
#include "server/connections/connection_keeper.hh"
#include "server/reply_mapping.hh"
#include "server/static_files.hh"

namespace tidemarrow::server {
namespace {

using HandlerResponse = httplib::Server::HandlerResponse;

constexpr const char* kSessionTokenHeader = "x-session-token";
constexpr const char* kCommandPattern = R"(/api/invoke/([A-Za-z0-9_]+))";
constexpr const char* kEventsPath = "/api/events";
// How long a stream stays quiet before it sends a keep-alive line and
// checks that its session still lives.
constexpr std::chrono::seconds kEventQuietTime{15};
// How often a quiet stream looks whether its client has gone, so that its
// place (and worker) is free soon after.
constexpr std::chrono::milliseconds kClientGoneCheck{250};
// Sent first, so the client sees the stream open before any event.
constexpr std::string_view kSseOpened = ": open\n\n";

// The library compresses by the request's Accept-Encoding, with Brotli at
// its slowest setting: seconds of work for one timeline. So the guard moves
// the header out of its sight, to this name, and the command route
// compresses on its own terms (`answers/large_answers.hh`). A client's own header
// of this name is dropped first.
constexpr const char* kAcceptEncoding = "Accept-Encoding";
constexpr const char* kSetAsideAcceptEncoding = "X-Set-Aside-Accept-Encoding";

// A reply streamed from its parts is written in steps of this size.
constexpr std::size_t kWriteStep = 1024 * 1024;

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

std::optional<std::string_view> accepted_encodings(const httplib::Request& req) {
  const auto it = req.headers.find(kSetAsideAcceptEncoding);
  if (it == req.headers.end()) return std::nullopt;
  return std::string_view(it->second);
}

void add_vary(httplib::Response& res, std::string_view field) {
  std::string vary = res.get_header_value("Vary");
  res.headers.erase("Vary");
  res.set_header("Vary", vary.empty() ? std::string(field) : vary + ", " + std::string(field));
}

void set_json_headers(httplib::Response& res, int status) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.headers.erase("Content-Type");
}

void send_json(httplib::Response& res, int status, std::string body) {
  set_json_headers(res, status);
  res.set_header("Content-Type", std::string(kJsonContentType));
  res.body = std::move(body);
}

void refuse(httplib::Response& res, int status, std::string_view text) { send_json(res, status, error_body(text)); }

// A large body goes out from where it lies, in steps: `pieces` point into
// what `keep` holds, which lives until the last step is written.
void stream_pieces(httplib::Response& res, std::vector<std::string_view> pieces, std::shared_ptr<const void> keep) {
  std::size_t length = 0;
  for (const std::string_view piece : pieces) length += piece.size();
  res.set_content_provider(
      length, std::string(kJsonContentType),
      [pieces = std::move(pieces), keep = std::move(keep)](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        for (std::string_view part : pieces) {
          if (offset >= part.size()) {
            offset -= part.size();
            continue;
          }
          part.remove_prefix(offset);
          offset = 0;
          while (!part.empty()) {
            const std::size_t step = std::min(part.size(), kWriteStep);
            if (!sink.write(part.data(), step)) return false;
            part.remove_prefix(step);
          }
        }
        return true;
      });
}

// A command's answer, compressed when the client accepts it and it is
// large enough to be worth it (`answers/large_answers.hh`).
void send_reply(const httplib::Request& req, httplib::Response& res, HttpReply reply, LargeAnswers& answers) {
  set_json_headers(res, reply.status);
  add_vary(res, kAcceptEncoding);
  OutgoingBody body = answers.body_for(std::move(reply), accepted_encodings(req));
  if (body.content_encoding) res.set_header("Content-Encoding", std::string(*body.content_encoding));
  if (body.streamed()) return stream_pieces(res, std::move(body.pieces), std::move(body.keep));
  res.set_header("Content-Type", std::string(kJsonContentType));
  res.body = std::move(body.whole);
}

std::optional<std::string_view> header_of(const httplib::Request& req, const char* name) {
  if (!req.has_header(name)) return std::nullopt;
  // The value lives in the request's header map for the whole request.
  const auto it = req.headers.find(name);
  return std::string_view(it->second);
}

// Host and Origin first, for every request; CORS headers for configured
// origins; preflights answered here.
HandlerResponse guard(const GuardPolicy& policy, const httplib::Request& req, httplib::Response& res) {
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
    res.set_header("Access-Control-Allow-Headers", "Content-Type, Authorization");
    res.set_header("Access-Control-Max-Age", "600");
    return HandlerResponse::Handled;
  }
  return HandlerResponse::Unhandled;
}

void invoke(const CommandRoute& commands, const httplib::Request& req, httplib::Response& res,
            const httplib::ContentReader& read_body) {
  // The body is read (up to the cap) before anything is refused, so the
  // connection stays in step for the client's next request. The cap counts
  // the bytes as decoded, so neither chunks nor compression get past it.
  std::string body;
  bool too_large = false;
  const bool read = read_body([&](const char* data, std::size_t length) {
    if (length > kMaxBodyBytes - body.size()) {
      too_large = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  if (!read) {
    const int status = too_large || res.status == kStatusPayloadTooLarge ? kStatusPayloadTooLarge : kStatusBadRequest;
    refuse(res, status, status == kStatusPayloadTooLarge ? status_text(status) : "Could not read the request body");
    return;
  }
  if (!is_json_content_type(req.get_header_value("Content-Type"))) {
    refuse(res, kStatusUnsupportedMediaType, status_text(kStatusUnsupportedMediaType));
    return;
  }
  const std::string name = req.matches[1].str();
  HttpReply reply = commands.handle(CommandRequest{name, body, header_of(req, "Authorization"), req.remote_addr});
  if (!reply.session_token.empty()) res.set_header(kSessionTokenHeader, reply.session_token);
  send_reply(req, res, std::move(reply), commands.answers());
}

// GET /api/events: the session's events as a text/event-stream, until the
// client goes, the session ends or the service stops.
void stream_events(const CommandRoute& commands, const httplib::Request& req, httplib::Response& res) {
  EventHub* hub = commands.events();
  if (hub == nullptr) {
    refuse(res, kStatusNotFound, status_text(kStatusNotFound));
    return;
  }
  const std::string authorization = req.get_header_value("Authorization");
  const std::optional<std::string_view> given =
      req.has_header("Authorization") ? std::optional<std::string_view>(authorization) : std::nullopt;
  const std::optional<CommandRoute::EventViewer> viewer = commands.event_viewer_of(given);
  if (!viewer) {
    refuse(res, kStatusUnauthorized, kNotSignedInText);
    return;
  }
  std::shared_ptr<EventStream> stream(hub->open(viewer->key, viewer->person_id));
  if (!stream) {
    refuse(res, kStatusTooManyRequests, kTooManyEventStreamsText);
    return;
  }
  res.status = kStatusOk;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  auto opened = std::make_shared<bool>(false);
  res.set_chunked_content_provider(
      "text/event-stream", [stream, opened, &commands, authorization](std::size_t, httplib::DataSink& sink) {
        if (!*opened) {
          *opened = true;
          return sink.write(kSseOpened.data(), kSseOpened.size());
        }
        std::string frames;
        for (auto quiet = std::chrono::milliseconds(0); quiet < kEventQuietTime; quiet += kClientGoneCheck) {
          switch (stream->wait_next(kClientGoneCheck, frames)) {
            case EventStream::Next::Frames:
              return sink.write(frames.data(), frames.size());
            case EventStream::Next::Quiet:
              // Ends the reply: the stream's place is free at once.
              if (request_client_gone()) return false;
              continue;
            case EventStream::Next::Closed:
              sink.done();
              return true;
          }
        }
        // A signed-out or expired session hears nothing more.
        if (!commands.event_session_lives(authorization)) {
          sink.done();
          return true;
        }
        return sink.write(kSseKeepAlive.data(), kSseKeepAlive.size());
      });
}

void serve_page(const std::filesystem::path& root, const httplib::Request& req, httplib::Response& res) {
  const std::optional<std::filesystem::path> file = resolve_page_file(root, req.path);
  if (!file) {
    refuse(res, kStatusNotFound, status_text(kStatusNotFound));
    return;
  }
  Result<std::string> bytes = read_page_file(*file);
  if (!bytes.ok()) {
    refuse(res, kStatusNotFound, status_text(kStatusNotFound));
    return;
  }
  res.status = kStatusOk;
  res.set_header("Content-Security-Policy", std::string(kPageContentSecurityPolicy));
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Type", std::string(content_type_for(*file)));
  res.body = std::move(bytes).value();
}

}  // namespace

void install_routes(httplib::Server& server, RouteSetup setup) {
  auto shared = std::make_shared<const RouteSetup>(std::move(setup));

  server.set_pre_routing_handler(
      [shared](const httplib::Request& req, httplib::Response& res) { return guard(shared->guards, req, res); });

  server.Post(kCommandPattern,
              [shared](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                invoke(*shared->commands, req, res, reader);
              });

  server.Get(kEventsPath, [shared](const httplib::Request& req, httplib::Response& res) {
    stream_events(*shared->commands, req, res);
  });

  if (shared->page_root) {
    server.Get(".*", [shared](const httplib::Request& req, httplib::Response& res) {
      serve_page(*shared->page_root, req, res);
    });
  }

  // Statuses the library sets on its own (no route, a body over the cap, a
  // malformed request) get the JSON error body; bodies set above are kept.
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) refuse(res, res.status, status_text(res.status));
        return HandlerResponse::Handled;
      }));

  // Only the exception's own text is logged: never the request.
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      log_panic(std::string("command service: ") + e.what());
    } catch (...) {
      log_panic("command service");
    }
    refuse(res, kStatusInternalError, status_text(kStatusInternalError));
  });
}

}  // namespace tidemarrow::server
