#pragma once
// How the command service keeps its connections, and why it does so itself.
//
// A team's service is reached by browsers on office networks, by proxies,
// and by anyone who can open a socket to it. What it must never allow is a
// few clients holding the workers that everyone's calls need: a worker held
// by a client that sends a byte every few seconds, or that keeps its
// connection open and idle, is a worker no page gets. So the service reads
// requests on one thread and hands only whole requests to its workers:
// - one thread waits on every connection that is idle, in its TLS
//   handshake, or still sending its request, and reads what arrives; none
//   of those holds a worker, so slow or idle clients cannot starve anyone
//   (`waiting_room.hh`);
// - a request's head is judged as soon as it is whole (`request_head.hh`):
//   where its body ends must be certain, or the next request could be read
//   out of this one's body; a refused head is answered at once (a declared
//   body over the cap with 413 before it is sent) and the connection closed;
// - a request's head and body must arrive within 10 seconds together,
//   however slowly they trickle in, and an idle connection closes after 5;
// - connections part-way through a request hold it in memory, so they are
//   capped per client address and in all; past a cap the slowest of them
//   give way, answered 503, never a normal request whose body follows its
//   head a moment later; idle and served connections are not counted, so a
//   whole office behind one address needs no setting;
// - when every connection place is taken, an idle connection of the address
//   holding the most makes room; only when none is idle is a newcomer
//   answered 503 and closed;
// - once a request is whole it waits for one of a fixed set of workers,
//   which runs it and hands the connection back; one client is served by at
//   most half of them at once, its other requests waiting their turn
//   (`worker_queue.hh`);
// - the client is the socket's peer, or behind a trusted proxy the address
//   its X-Forwarded-For names (`client_address.hh`); anyone else's header
//   is ignored;
// - pipelined requests are answered in order.
// The numbers are `connection_limits.hh`'s. The library still parses each
// request, routes it and writes the reply.
//
// Why not the library's own loop, or another one. cpp-httplib gives each
// accepted connection a worker for as long as it is open, bounds a request
// only by per-read timeouts and a body cap, drops pipelined requests, and
// reads a body of any declared length before refusing it; it has no cap per
// address and no notion of a trusted proxy. The other HTTP servers Debian
// packages fall short the same way: CivetWeb also keeps a thread per
// connection; libmicrohttpd caps every connection of an address alike
// (refusing an office behind one NAT) and times out only silence, not a
// trickle; libevent's evhttp and libsoup run their handlers on the thread
// that reads, and Boost.Beast is parts to build a server from. Each would
// need this same policy written around it.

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

#include "server/connections/client_address.hh"
#include "server/connections/connection_channel.hh"
#include "server/connections/connection_gate.hh"
#include "server/connections/connection_limits.hh"
#include "server/connections/kept_connection.hh"
#include "server/connections/worker_queue.hh"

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
  // Told, on the worker, how many bytes a request's reply took once the
  // request and its reply are gone.
  using AfterRequest = std::function<void(std::uint64_t bytes_sent)>;

  ConnectionKeeper(ConnectionLimits limits, std::size_t threads, std::uint64_t max_body_bytes,
                   TrustedProxies proxies = {}, AfterRequest after_request = {});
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
  // The requests part-way now.
  std::size_t part_way() const;

 private:
  void serve_requests();
  void serve(KeptConnection& connection);
  void hand_back(std::unique_ptr<KeptConnection> connection);

  const ConnectionLimits limits_;
  const std::uint64_t max_body_bytes_;
  const AfterRequest after_request_;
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
