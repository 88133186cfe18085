#pragma once
// The command core behind `tidemarrow serve`: the setup step for the
// service's data folder, with the standalone service's export policy, wrapped
// as what the HTTP service runs on.

#include "app/setup.hh"
#include "base/result.hh"
#include "server/serve/serve_options.hh"
#include "server/service_backend.hh"

namespace tidemarrow::server {

// Caps the memory the database keeps of its file's pages at `kib` KiB.
Status cap_database_cache(db::DbState& db, std::size_t kib);

// The service's backend over a core that must outlive it.
ServiceBackend backend_over(AppCore& core);

// Sets up the core for the service's data folder (exports land only in its
// exports/ folder) and hands it over as the backend's owner.
Result<ServiceBackend> standalone_backend(const ServeOptions& options);

}  // namespace tidemarrow::server
