#pragma once
// The command service: an HTTP(S) server on its own threads in front of the
// command dispatcher. `start` returns once the socket is bound and
// listening; `stop` (or the destructor) closes it and waits for the
// requests in flight.
//
//   auto service = HttpService::start(options, backend);   // port 0: a free one
//   ... service.value()->port() ...
//
// HTTPS when the options name a certificate and key. Connections are kept
// by a `ConnectionKeeper`: requests are read as they arrive by one thread
// and only whole ones run on a fixed pool of workers, with caps on
// incomplete connections per client and in total and a deadline for each
// request's head and body, so slow or broken clients never starve the rest.

#include <memory>
#include <string>
#include <thread>

#include "base/result.hh"
#include "server/serve/serve_options.hh"
#include "server/service_backend.hh"

namespace httplib {
class Server;
}

namespace tidemarrow::server {

class CommandRoute;
class ConnectionKeeper;
class EventHub;
class SessionStore;

class HttpService {
 public:
  // Creates the data folder (0700) when missing and opens its
  // `sessions.json`; fails when the backend lacks its dispatcher or
  // person lookup, the sessions file cannot be read, the certificate or
  // key cannot be loaded, or the address cannot be bound.
  static Result<std::unique_ptr<HttpService>> start(const ServeOptions& options, ServiceBackend backend);

  ~HttpService();
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  // Idempotent.
  void stop();

  int port() const { return port_; }
  // The connections open now (admitted and not yet ended).
  std::size_t open_connections() const;
  // The requests part-way now (their head or body still coming).
  std::size_t part_way_requests() const;
  // The event streams open now.
  std::size_t open_event_streams() const;
  // "http://127.0.0.1:8080", "https://[::1]:8443": the bound address.
  std::string base_url() const;

 private:
  HttpService() = default;

  ServiceBackend backend_;
  std::string scheme_;
  std::string host_;
  int port_ = 0;
  std::unique_ptr<SessionStore> sessions_;
  std::shared_ptr<EventHub> events_;
  std::unique_ptr<CommandRoute> route_;
  // Outlives the server: its workers run the server's requests.
  std::unique_ptr<ConnectionKeeper> keeper_;
  std::unique_ptr<httplib::Server> server_;
  std::thread listener_;
  std::thread warm_up_;
};

}  // namespace tidemarrow::server
