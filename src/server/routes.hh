#pragma once
// The route table of the command service over cpp-httplib, all in
// `install_routes`:
//   every request             Host and Origin guards, CORS headers for
//                             configured origins (`pre_routing.hh`)
//   OPTIONS *                 CORS preflight (configured origins only)
//   POST /api/invoke/<name>   a command (`invoke_handler.hh`)
//   GET  /api/events          the session's events (`events/events_handler.hh`)
//   GET  /…                   the built page, when there is one (`page/page_handler.hh`)
// Everything else answers 404. Errors are JSON bodies {"error":…}; how a
// command's answer becomes a status and a body is `reply_mapping.hh`.
// Nothing here logs a request's body or headers.

#include <filesystem>
#include <optional>

#include <httplib.h>

#include "server/command_route.hh"
#include "server/request_guards.hh"

namespace tidemarrow::server {

struct RouteSetup {
  GuardPolicy guards;
  // Not owned; outlives the server.
  const CommandRoute* commands = nullptr;
  // The canonical page folder; nullopt serves no page.
  std::optional<std::filesystem::path> page_root;
};

void install_routes(httplib::Server& server, RouteSetup setup);

}  // namespace tidemarrow::server
