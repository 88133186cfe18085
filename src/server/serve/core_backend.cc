#include "server/serve/core_backend.hh"

#include <cstdio>

#include "auth/sign_in.hh"
#include "readmodel/snapshot_loading.hh"
#include "server/answers/heap_release.hh"
#include "server/serve/export_paths.hh"

namespace tidemarrow::server {

Status cap_database_cache(db::DbState& db, std::size_t kib) {
  auto held = db.lock();
  // A negative size counts KiB rather than pages.
  return held->execute_batch("PRAGMA cache_size = -" + std::to_string(kib));
}

ServiceBackend backend_over(AppCore& core) {
  ServiceBackend backend;
  backend.dispatcher = &core.dispatcher();
  AuthState* auth = &core.auth();
  backend.person_of_login = [auth](std::string_view login) { return person_of_login(*auth, login); };
  backend.clock = core.clock();
  const dispatch::Registry* registry = &core.registry();
  backend.answers_in_step = [registry](std::string_view command) {
    const dispatch::CommandDescriptor* found = registry->find(command);
    return found != nullptr && found->mode == dispatch::Mode::Sync;
  };
  // A team's first sign-in would otherwise wait for every row to be laid
  // out and written; the service does it as soon as it listens.
  db::DbState* db = &core.db();
  backend.warm_up = [db, clock = backend.clock] {
    const Status warmed = db::warm_timeline(*db, db::Clocks{db::system_utc_clock(), clock});
    if (!warmed.ok()) std::fprintf(stderr, "tidemarrow serve: timeline warm-up failed: %s\n", warmed.error_text().c_str());
    // Laying out the whole team freed far more than the kept state holds.
    release_freed_memory();
  };
  return backend;
}

Result<ServiceBackend> standalone_backend(const ServeOptions& options) {
  TRY_ASSIGN(SetupOptions setup, setup_options_from_environment());
  setup.data_dir = options.data_dir;
  const std::filesystem::path exports = exports_folder_for(setup.data_dir);
  // A client's path names a place on the server's disk: only a plain file
  // name inside the service's own exports folder is accepted.
  setup.commands.export_destination = [exports](const dispatch::Context&, std::string_view requested) {
    return standalone_export_path(exports, requested);
  };
  // The folder keeps the newest exports only, so exporting again and again
  // cannot fill the server's disk.
  setup.commands.after_export = [exports](const std::filesystem::path&) { prune_exports(exports); };
  TRY_ASSIGN(std::unique_ptr<AppCore> core, setup_app(setup));
  TRY(cap_database_cache(core->db(), options.db_cache_kib));
  std::shared_ptr<AppCore> owner(std::move(core));
  ServiceBackend backend = backend_over(*owner);
  backend.owner = owner;
  return backend;
}

}  // namespace tidemarrow::server
