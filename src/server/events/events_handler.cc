#include "server/events/events_handler.hh"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/connections/connection_keeper.hh"
#include "server/events/event_hub.hh"
#include "server/http_exchange.hh"
#include "server/reply_mapping.hh"

namespace tidemarrow::server {
namespace {

// How long a stream stays quiet before it sends a keep-alive line and
// checks that its session still lives.
constexpr std::chrono::seconds kEventQuietTime{15};
// How often a quiet stream looks whether its client has gone, so that its
// place (and worker) is free soon after.
constexpr std::chrono::milliseconds kClientGoneCheck{250};
// Sent first, so the client sees the stream open before any event.
constexpr std::string_view kSseOpened = ": open\n\n";

}  // namespace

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

}  // namespace tidemarrow::server
