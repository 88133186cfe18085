/*
 * Wires the HTTP server to one shared, read-only setup. A guard sees each request before routing;
 * then a POST pattern runs commands, a GET path streams events and, given a page folder, a
 * catch-all GET serves the page. The last two handlers give bodiless error statuses and escaped
 * exceptions the same form of refusal.
 */
#include "server/routes.hh"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "base/crash_handler.hh"
#include "server/events/events_handler.hh"
#include "server/http_exchange.hh"
#include "server/invoke_handler.hh"
#include "server/page/page_handler.hh"
#include "server/pre_routing.hh"
#include "server/reply_mapping.hh"

namespace tidemarrow::server {
namespace {

using httplib::ContentReader;
using httplib::Request;
using httplib::Response;
using HandlerResponse = httplib::Server::HandlerResponse;

constexpr const char* kCommandPattern = R"(/api/invoke/([A-Za-z0-9_]+))";
constexpr const char* kEventsPath = "/api/events";
constexpr const char* kAnyPath = ".*";

}  // namespace

void install_routes(httplib::Server& server, RouteSetup setup) {
  // The handlers outlive this call, so each captures a shared pointer, and the setup lives as long
  // as the server keeps them.
  auto routes = std::make_shared<const RouteSetup>(std::move(setup));

  server.set_pre_routing_handler(
      [routes](const Request& req, Response& res) { return guard_request(routes->guards, req, res); });

  // Asking for a ContentReader leaves the body unread until `invoke_command` pulls it.
  server.Post(kCommandPattern, [routes](const Request& req, Response& res, const ContentReader& body) {
    invoke_command(*routes->commands, req, res, body);
  });
  server.Get(kEventsPath, [routes](const Request& req, Response& res) { stream_events(*routes->commands, req, res); });
  // Routes are tried in the order they were added: placed earlier, the catch-all would swallow GET
  // /api/events.
  if (routes->page_root) {
    server.Get(kAnyPath, [routes](const Request& req, Response& res) { serve_page(*routes->page_root, req, res); });
  }

  // Statuses the library sets on its own (no route, a body over the cap, a
  // malformed request) get the JSON error body; bodies set above are kept.
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
    if (res.body.empty()) refuse(res, res.status, status_text(res.status));
    return HandlerResponse::Handled;
  }));

  // Only the exception's own text is logged: never the request.
  server.set_exception_handler([](const Request&, Response& res, std::exception_ptr failure) {
    try {
      // Rethrowing is how an exception_ptr is inspected; a null one goes unlogged but still
      // answers 500.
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
