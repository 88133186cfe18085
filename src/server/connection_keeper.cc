#include "server/connection_keeper.hh"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "server/connection_stream.hh"
#include "server/heap_release.hh"
#include "server/reply_mapping.hh"
#include "server/request_head.hh"

namespace tidemarrow::server {
namespace {

using std::chrono::steady_clock;

// How long, and how much, a closing connection keeps reading what the
// client still sends, so that it gets the reply instead of a reset.
constexpr std::chrono::milliseconds kLingerTime{1000};

std::string_view reason_phrase(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 413: return "Payload Too Large";
    case kStatusHeadTooLarge: return "Request Header Fields Too Large";
    case kStatusServiceUnavailable: return "Service Unavailable";
    default: return "Error";
  }
}

// A whole reply that ends the connection: {"error":…}.
std::string closing_reply(int status, std::string_view text) {
  const std::string body = error_body(text);
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_phrase(status)) + "\r\n";
  out += "Content-Type: " + std::string(kJsonContentType) + "\r\n";
  out += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

}  // namespace

ConnectionKeeper::ConnectionKeeper(ConnectionLimits limits, std::size_t threads, std::uint64_t max_body_bytes)
    : limits_(limits),
      max_body_bytes_(max_body_bytes),
      gate_(limits.total, limits.per_address),
      workers_(std::make_unique<httplib::ThreadPool>(std::max<std::size_t>(threads, 1))) {}

ConnectionKeeper::~ConnectionKeeper() { stop(); }

void ConnectionKeeper::stop() {
  stopping_ = true;
  if (workers_) {
    workers_->shutdown();
    workers_.reset();
  }
}

void ConnectionKeeper::take(int fd) {
  std::optional<ConnectionGate::Pass> pass = stopping_ ? std::nullopt : gate_.admit(client_of_socket(fd));
  if (!pass) {
    // On the accepting thread: one try to say why, never a wait.
    const std::string reply = closing_reply(kStatusServiceUnavailable, kTooManyConnectionsText);
    (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)::shutdown(fd, SHUT_WR);
    ::close(fd);
    return;
  }
  // Headers and body leave in separate writes; without this each reply
  // waits for the client's delayed acknowledgement.
  const int yes = 1;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  auto held = std::make_shared<ConnectionGate::Pass>(std::move(*pass));
  workers_->enqueue([this, fd, held] { serve(fd); });
}

void ConnectionKeeper::refuse(ConnectionStream& stream, int status, std::string_view text) {
  const std::string reply = closing_reply(status, text);
  if (stream.write(reply.data(), reply.size()) < 0) return;
  stream.linger(std::min(kLingerTime, limits_.request_time), 2 * max_body_bytes_);
}

void ConnectionKeeper::serve(int fd) {
  const std::unique_ptr<Channel> channel = open_(fd, steady_clock::now() + limits_.request_time);
  if (!channel) return;
  ConnectionStream stream(*channel, limits_.write_wait);
  const auto linger = [&] { stream.linger(std::min(kLingerTime, limits_.request_time), 2 * max_body_bytes_); };

  for (std::size_t served = 0; served < limits_.requests_per_connection; ++served) {
    if (!stream.wait_for_request(steady_clock::now() + limits_.idle_time, stopping_)) return;
    const ConnectionStream::Head head = stream.read_head(limits_.head_bytes, steady_clock::now() + limits_.request_time);
    switch (head.outcome) {
      case ConnectionStream::HeadOutcome::Ended: return;  // closed, or too slow: nothing to answer
      case ConnectionStream::HeadOutcome::Malformed: return refuse(stream, kStatusBadRequest, kMalformedHeadText);
      case ConnectionStream::HeadOutcome::TooLarge: return refuse(stream, kStatusHeadTooLarge, kHeadTooLargeText);
      case ConnectionStream::HeadOutcome::Complete: break;
    }
    const HeadVerdict verdict = judge_request_head(head.text, max_body_bytes_);
    if (!verdict.framing) return refuse(stream, verdict.refusal.status, verdict.refusal.text);
    stream.begin_request(head.text.size(), *verdict.framing);

    // A chunked body's end is only known to the library: the connection
    // ends with its reply.
    const bool last = served + 1 == limits_.requests_per_connection ||
                      verdict.framing->kind == BodyFraming::Kind::Chunked || stopping_;
    bool client_closes = false;
    const std::uint64_t written_before = stream.bytes_written();
    const bool ran = run_(stream, last, client_closes);
    // The request and its reply are gone by now: a large reply's call may
    // have freed a team's worth of records and text.
    if (stream.bytes_written() - written_before >= kReleaseAfterReplyBytes) release_freed_memory_if_grown();
    if (!ran) return;
    if (last || client_closes) return linger();
    if (!stream.skip_rest_of_request()) return;
  }
}

}  // namespace tidemarrow::server
