/*
 * Sets up the HTTP service on loopback over the given core and hands it the sink for events.
 */
#include "shell/embedded_service.hh"

#include "server/serve/core_backend.hh"
#include "shell/app_identity.hh"

namespace tidemarrow::shell {

Result<std::unique_ptr<server::HttpService>> start_embedded_service(AppCore& core, dispatch::EventSink window_events) {
  server::ServeOptions options;
  options.host = "127.0.0.1";
  // The system assigns the port at bind, so the address is known only after start.
  options.port = 0;
  options.data_dir = core.data_dir().string();
  options.allowed_origins = {std::string(kAppOrigin)};
  // One window's page: a few workers are plenty.
  options.threads = 8;
  server::ServiceBackend backend = server::backend_over(core);
  backend.every_event = std::move(window_events);
  return server::HttpService::start(options, std::move(backend));
}

}  // namespace tidemarrow::shell
