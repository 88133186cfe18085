#include "server/core_backend.hh"

#include "auth/sign_in.hh"
#include "app/rights/command_rights.hh"
#include "server/export_paths.hh"

namespace tidemarrow::server {

ServiceBackend backend_over(AppCore& core) {
  ServiceBackend backend;
  backend.dispatcher = &core.dispatcher();
  AuthState* auth = &core.auth();
  backend.person_of_login = [auth](std::string_view login) { return person_of_login(*auth, login); };
  backend.clock = core.clock();
  // Every write over the service passes the role rules of the person of its
  // session, read in the same dispatcher step as the write (the route hands
  // this check to the dispatcher); the local channels have one person and
  // are not checked here.
  db::DbState* db = &core.db();
  backend.check_right_claims = [db](std::string_view command, const dispatch::Arguments& args,
                                    const dispatch::Context& ctx) {
    return rights::check_command_rights(command, args, ctx.viewer_id, *db);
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
  std::shared_ptr<AppCore> owner(std::move(core));
  ServiceBackend backend = backend_over(*owner);
  backend.owner = owner;
  return backend;
}

}  // namespace tidemarrow::server
