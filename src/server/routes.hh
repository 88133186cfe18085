#pragma once
// The route table of the command service over cpp-httplib:
//   every request      Host and Origin guards; CORS for configured origins
//   OPTIONS *          CORS preflight (configured origins only)
//   POST /api/invoke/<name>   the command route (JSON, at most 8 MiB)
//   GET  /…            the built page, when there is one
// Everything else answers 404. Errors are JSON bodies {"error":"…"}.
// A command's reply over 64 KiB is compressed when the client accepts gzip
// or zstd (`reply_encoding.hh`); the page's files go out as they are.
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
