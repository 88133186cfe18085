#pragma once
// Serves the connections the HTTP library accepts, in place of its own
// loop, which reads each request against per-read timeouts only, drops
// pipelined requests, and reads a body of any declared length before
// refusing it. Here:
// - a connection is admitted on the accepting thread, while its address and
//   the whole service are under their caps, else answered 503 and closed;
// - admitted ones wait for one of a fixed set of workers;
// - each request's head and body must arrive within the request time; the
//   head is judged before the library sees it (`request_head.hh`), a refused
//   one is answered at once and the connection closed;
// - pipelined requests are answered in order.
// The library still parses each request, routes it and writes the reply.

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "server/connection_channel.hh"
#include "server/connection_gate.hh"
#include "server/connection_limits.hh"

namespace tidemarrow::server {

class ConnectionStream;

inline constexpr int kStatusServiceUnavailable = 503;
inline constexpr std::string_view kTooManyConnectionsText = "Too many connections";

class ConnectionKeeper {
 public:
  // Runs one request the library way: parse, route, reply. `close` asks for
  // "Connection: close"; `closed` is set when the client asked for it.
  using RunRequest = std::function<bool(httplib::Stream& stream, bool close, bool& closed)>;
  // The channel of an accepted socket (the TLS handshake is done by the
  // deadline); nullptr when it could not be made.
  using OpenChannel = std::function<std::unique_ptr<Channel>(int fd, SteadyTime deadline)>;

  ConnectionKeeper(ConnectionLimits limits, std::size_t threads, std::uint64_t max_body_bytes);
  ~ConnectionKeeper();
  ConnectionKeeper(const ConnectionKeeper&) = delete;
  ConnectionKeeper& operator=(const ConnectionKeeper&) = delete;

  // By the server, once, before the first connection.
  void bind(OpenChannel open, RunRequest run) {
    open_ = std::move(open);
    run_ = std::move(run);
  }

  // On the accepting thread: takes the socket over.
  void take(int fd);
  // Idle connections end at once, requests being read by their deadline;
  // returns when every worker is done. Idempotent.
  void stop();

  const ConnectionGate& gate() const { return gate_; }

 private:
  void serve(int fd);
  // Answers a refused head with {"error":…} and the connection's end.
  void refuse(ConnectionStream& stream, int status, std::string_view text);

  const ConnectionLimits limits_;
  const std::uint64_t max_body_bytes_;
  OpenChannel open_;
  RunRequest run_;
  ConnectionGate gate_;
  std::atomic<bool> stopping_{false};
  std::unique_ptr<httplib::ThreadPool> workers_;
};

// Takes each accepted connection to the keeper: the library's own loop
// never runs. `Base` is httplib::Server or httplib::SSLServer.
template <class Base>
class KeptServer final : public Base {
 public:
  template <class... Args>
  explicit KeptServer(ConnectionKeeper& keeper, Args&&... args) : Base(std::forward<Args>(args)...), keeper_(keeper) {
    ConnectionKeeper::OpenChannel open = [](int fd, SteadyTime) { return plain_channel(fd); };
    if constexpr (std::is_base_of_v<httplib::SSLServer, Base>) {
      open = [this](int fd, SteadyTime deadline) { return tls_channel(fd, this->ssl_context(), deadline); };
    }
    keeper_.bind(std::move(open), [this](httplib::Stream& stream, bool close, bool& closed) {
      return this->process_request(stream, close, closed, nullptr);
    });
    // The keeper admits on the accepting thread and runs its own workers.
    this->new_task_queue = [] { return new RunAtOnce(); };
  }

 private:
  struct RunAtOnce final : httplib::TaskQueue {
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
  };

  bool process_and_close_socket(socket_t sock) override {
    keeper_.take(sock);
    return true;
  }

  ConnectionKeeper& keeper_;
};

}  // namespace tidemarrow::server
