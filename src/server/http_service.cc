#include "server/http_service.hh"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <memory>
#include <system_error>

#include <httplib.h>
#include <sys/socket.h>

#include "server/answers/large_answers.hh"
#include "server/command_route.hh"
#include "server/connections/connection_keeper.hh"
#include "server/events/event_hub.hh"
#include "base/private_files.hh"
#include "server/routes.hh"
#include "server/session_store.hh"

namespace tidemarrow::server {
namespace {

namespace fs = std::filesystem;

// The page folder as a canonical path, when it exists.
std::optional<fs::path> page_root_of(const std::string& page_dir) {
  if (page_dir.empty()) return std::nullopt;
  std::error_code ec;
  fs::path root = fs::canonical(page_dir, ec);
  if (ec || !fs::is_directory(root, ec)) {
    std::fprintf(stderr, "tidemarrow serve: no page folder at %s; serving commands only\n", page_dir.c_str());
    return std::nullopt;
  }
  return root;
}

Result<std::unique_ptr<httplib::Server>> make_server(const ServeOptions& options, ConnectionKeeper& keeper) {
  if (!options.uses_tls()) return std::unique_ptr<httplib::Server>(std::make_unique<KeptServer<httplib::Server>>(keeper));
  auto server =
      std::make_unique<KeptServer<httplib::SSLServer>>(keeper, options.tls_cert.c_str(), options.tls_key.c_str());
  if (!server->is_valid()) return make_error("Could not load the TLS certificate or key");
  return std::unique_ptr<httplib::Server>(std::move(server));
}

std::string bracketed(const std::string& host) {
  return host.find(':') != std::string::npos && !host.starts_with('[') ? "[" + host + "]" : host;
}

}  // namespace

Result<std::unique_ptr<HttpService>> HttpService::start(const ServeOptions& options, ServiceBackend backend) {
  if (backend.dispatcher == nullptr) return make_error("The command service has no dispatcher");
  if (!backend.person_of_login) return make_error("The command service has no account lookup");

  std::unique_ptr<HttpService> service(new HttpService());
  service->backend_ = std::move(backend);
  service->scheme_ = options.uses_tls() ? "https" : "http";
  service->host_ = options.host;

  const fs::path data_dir(options.data_dir);
  TRY(create_private_folders(data_dir));
  TRY_ASSIGN(service->sessions_, SessionStore::open(data_dir / std::string(kSessionsFileName)));
  // Each open event stream keeps a worker: a quarter of them at most.
  EventStreamLimits stream_limits;
  stream_limits.total = std::max<std::size_t>(1, options.threads / 4);
  service->events_ = EventHub::create(stream_limits);
  service->route_ = std::make_unique<CommandRoute>(service->backend_, *service->sessions_, service->events_);

  // After each reply the answer policy may hand freed memory back.
  service->keeper_ = std::make_unique<ConnectionKeeper>(options.limits, options.threads, kMaxBodyBytes,
                                                        TrustedProxies(options.trusted_proxies),
                                                        &LargeAnswers::after_reply);
  TRY_ASSIGN(service->server_, make_server(options, *service->keeper_));
  httplib::Server& server = *service->server_;
  server.set_payload_max_length(kMaxBodyBytes);
  // Only for the reply's Keep-Alive header: the keeper holds to the limits.
  server.set_keep_alive_max_count(options.limits.requests_per_connection);
  server.set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(options.limits.idle_time).count());
  // The library's default also sets SO_REUSEPORT, which lets a second
  // process bind the same port and silently take half the connections.
  // Address reuse alone still allows a quick restart.
  auto listening = std::make_shared<socket_t>(INVALID_SOCKET);
  server.set_socket_options([listening](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    *listening = sock;  // the last one made is the one that gets bound
  });
  install_routes(server, RouteSetup{guard_policy_for(options), service->route_.get(), page_root_of(options.page_dir)});

  const int port = options.port == 0 ? server.bind_to_any_port(options.host)
                                     : (server.bind_to_port(options.host, options.port) ? options.port : -1);
  if (port <= 0) {
    return make_error("Could not listen on " + bracketed(options.host) + ":" + std::to_string(options.port));
  }
  // The library listens with a queue of 5 pending connections: a burst of
  // clients connecting at once (a page load alone opens several) overflows
  // it, and the connections beyond it wait for a retry or are dropped.
  // Listening again on the bound socket only widens its queue.
  if (*listening != INVALID_SOCKET) (void)::listen(*listening, SOMAXCONN);
  service->port_ = port;
  service->listener_ = std::thread([&server] { server.listen_after_bind(); });
  // stop() only reaches a server that has begun listening: wait for it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server.is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!server.is_running()) {
    service->stop();
    return make_error("The command service did not start listening");
  }
  if (service->backend_.warm_up) service->warm_up_ = std::thread(service->backend_.warm_up);
  return service;
}

HttpService::~HttpService() { stop(); }

void HttpService::stop() {
  // The event streams end first: each holds a worker the stop waits for.
  if (events_) events_->close_all();
  if (server_) server_->stop();
  if (listener_.joinable()) listener_.join();
  if (keeper_) keeper_->stop();
  if (warm_up_.joinable()) warm_up_.join();
}

std::size_t HttpService::open_connections() const { return keeper_ ? keeper_->open() : 0; }

std::size_t HttpService::part_way_requests() const { return keeper_ ? keeper_->part_way() : 0; }

std::size_t HttpService::open_event_streams() const { return events_ ? events_->open_streams() : 0; }

std::string HttpService::base_url() const { return scheme_ + "://" + bracketed(host_) + ":" + std::to_string(port_); }

}  // namespace tidemarrow::server
