#pragma once
// `tidemarrow serve`: reads the settings, builds the command core for the
// data folder, runs the command service until SIGINT or SIGTERM, then stops
// it cleanly.

#include <functional>

#include "base/result.hh"
#include "server/serve/serve_options.hh"
#include "server/service_backend.hh"

namespace tidemarrow::server {

// Builds the dispatcher and the account lookup for the chosen settings (the
// setup step: database, accounts, commands). Called once, before the
// service starts.
using BackendFactory = std::function<Result<ServiceBackend>(const ServeOptions& options)>;

// `argv` as main received it: argv[0] the program, argv[1] "serve", the
// flags after. Prints "Serving on <url>" once listening. Exit status: 0
// after a clean stop, 2 for bad flags, 1 when the core or the service
// cannot start (the reason on standard error).
int run_serve(int argc, char** argv, const BackendFactory& make_backend);

}  // namespace tidemarrow::server
