#pragma once
// Serves the connections the HTTP library accepts, in place of its own
// loop, which gives each connection a worker for as long as it is open,
// reads each request against per-read timeouts only, drops pipelined
// requests, and reads a body of any declared length before refusing it.
// Here:
// - one thread waits on every connection that is idle, in its TLS
//   handshake, or still sending its request, and reads what arrives; none
//   of those holds a worker, so slow or idle clients cannot starve anyone;
// - a request's head is judged as soon as it is whole (`request_head.hh`),
//   a refused one answered at once and the connection closed;
// - once a request is whole, head and body, it waits for one of a fixed
//   set of workers, which runs it and hands the connection back;
// - the caps of `connection_limits.hh` hold; the client behind a trusted
//   proxy is the one `client_address.hh` names;
// - pipelined requests are answered in order.
// The library still parses each request, routes it and writes the reply.

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "server/client_address.hh"
#include "server/connection_channel.hh"
#include "server/connection_gate.hh"
#include "server/connection_limits.hh"
#include "server/kept_connection.hh"
#include "server/worker_queue.hh"

namespace tidemarrow::server {

class WaitingRoom;

// On a worker running a request: true once its client has closed the
// connection (a long-lived reply, such as an event stream, stops then).
bool request_client_gone();

class ConnectionKeeper {
 public:
  // Runs one request the library way: parse, route, reply. `close` asks for
  // "Connection: close"; `closed` is set when the client asked for it.
  using RunRequest = std::function<bool(httplib::Stream& stream, bool close, bool& closed)>;
  // The channel of an accepted socket, its handshake (TLS) not yet run;
  // nullptr when it could not be made.
  using OpenChannel = std::function<std::unique_ptr<Channel>(int fd)>;

  ConnectionKeeper(ConnectionLimits limits, std::size_t threads, std::uint64_t max_body_bytes,
                   TrustedProxies proxies = {});
  ~ConnectionKeeper();
  ConnectionKeeper(const ConnectionKeeper&) = delete;
  ConnectionKeeper& operator=(const ConnectionKeeper&) = delete;

  // By the server, once, before the first connection.
  void bind(OpenChannel open, RunRequest run);

  // On the accepting thread: takes the socket over.
  void take(int fd);
  // Connections not being served end at once; the requests being served
  // are finished; returns when every worker is done. Idempotent.
  void stop();

  // The connections open now (admitted and not yet ended).
  std::size_t open() const { return open_.load(); }

 private:
  void serve_requests();
  void serve(KeptConnection& connection);
  void hand_back(std::unique_ptr<KeptConnection> connection);

  const ConnectionLimits limits_;
  const std::uint64_t max_body_bytes_;
  OpenChannel open_channel_;
  RunRequest run_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> open_{0};
  WorkerQueue<KeptConnection> ready_;
  std::unique_ptr<WaitingRoom> waiting_;
  std::vector<std::thread> workers_;
  std::thread waiter_;
  std::mutex stop_mutex_;
  bool stopped_ = false;
};

// Takes each accepted connection to the keeper: the library's own loop
// never runs. `Base` is httplib::Server or httplib::SSLServer.
template <class Base>
class KeptServer final : public Base {
 public:
  template <class... Args>
  explicit KeptServer(ConnectionKeeper& keeper, Args&&... args) : Base(std::forward<Args>(args)...), keeper_(keeper) {
    ConnectionKeeper::OpenChannel open = [](int fd) { return plain_channel(fd); };
    if constexpr (std::is_base_of_v<httplib::SSLServer, Base>) {
      open = [this](int fd) { return tls_channel(fd, this->ssl_context()); };
    }
    keeper_.bind(std::move(open), [this](httplib::Stream& stream, bool close, bool& closed) {
      return this->process_request(stream, close, closed, nullptr);
    });
    // The keeper admits on its own thread and runs its own workers.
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
