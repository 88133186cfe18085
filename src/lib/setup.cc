/*
 * Brings the application up from its options to a ready AppCore. The data folder is chosen from
 * the environment, and the database in it is found, renamed from its legacy name or copied from
 * the bundled one, then backed up and opened. setup_app builds the rest on that open database: the
 * users file and Asana token paths derive from its path, and the managed states, accounts, current
 * viewer and commands are in place before the dispatcher is made. Failures travel back as Results,
 * except that a failed startup backup is only reported.
 */
#include "lib/setup.hh"

#include <cstdlib>
#include <iostream>
#include <system_error>
#include <vector>

#include "auth/passwords.hh"
#include "auth/sign_in.hh"
#include "auth/users_file.hh"
#include "lib/error_log.hh"
#include "timeline/db/backups.hh"
#include "timeline/db/current_viewer.hh"
#include "timeline/db/open_database.hh"
#include "timeline/db/private_files.hh"
#include "timeline/db/seed_people.hh"
#include "timeline/math/engine_settings.hh"

namespace tidemarrow {
namespace {

namespace fs = std::filesystem;

// Unset and empty count as the same, so an empty HOME or XDG_DATA_HOME falls through to the next
// choice.
std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Any failure to look the path up counts as "no file".
bool file_present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

Error system_error_text(const std::error_code& ec) { return make_error(ec.message()); }

// The legacy file and whichever of its companions exist take the current
// name. A missing companion is skipped; the first failed rename ends it.
Status move_legacy_database(const fs::path& folder, const fs::path& db_path) {
  const fs::path legacy = folder / std::string(kLegacyDatabaseFileName);
  // The empty suffix is the database itself. SQLite finds its -wal and -shm files by the
  // database's name, and committed changes may still sit only in the -wal, so they have to be
  // renamed along with it.
  for (std::string_view suffix : {"", "-wal", "-shm"}) {
    fs::path from = legacy;
    from += std::string(suffix);
    if (!file_present(from)) continue;
    fs::path to = db_path;
    to += std::string(suffix);
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) return system_error_text(ec);
  }
  return {};
}

// The bundled database is copied whole to a private temporary file beside
// the target and renamed into place, so that a failed copy never leaves a
// half-written database behind.
Status copy_bundled_database(const fs::path& source, const fs::path& db_path) {
  TRY_ASSIGN(const fs::path temporary, db::create_temporary_beside(db_path));
  std::error_code ec;
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
  // Copying can carry over the source's mode, so the private mode is set after it, while the file
  // still has its temporary name.
  if (!ec) fs::permissions(temporary, db::kPrivateFileMode, fs::perm_options::replace, ec);
  // Each step runs only if the one before it succeeded, and the sync precedes the rename, so the
  // final name goes only to a finished copy.
  Status placed = ec ? Status(system_error_text(ec)) : db::sync_path(temporary);
  if (placed.ok()) placed = db::rename_into_place(temporary, db_path);
  // Removal has its own error code, so the caller gets the failure that stopped the copy and not
  // one from the cleanup.
  if (!placed.ok()) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
  }
  return placed;
}

// One default account per seeded person, in the seed order.
std::vector<DefaultAccount> default_accounts() {
  std::vector<DefaultAccount> accounts;
  for (const Assignee& person : db::seed_people()) {
    accounts.push_back(DefaultAccount{person.id, person.name, person.avatar_url});
  }
  return accounts;
}

}  // namespace

std::string setup_failure_text(std::string_view error_text) {
  std::string text = "Failed to setup app: error encountered during setup hook: ";
  text += error_text;
  return text;
}

// With HOME=/home/u and XDG_DATA_HOME=data, the relative value is passed over and the result is
// /home/u/.local/share/ followed by the app identifier.
Result<fs::path> default_data_dir() {
  // A relative XDG_DATA_HOME is invalid by its own rules and is ignored.
  if (std::optional<std::string> xdg = environment_value("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) {
    return fs::path(*xdg) / std::string(kAppIdentifier);
  }
  if (std::optional<std::string> home = environment_value("HOME")) {
    return fs::path(*home) / ".local" / "share" / std::string(kAppIdentifier);
  }
  return make_error(std::string(kUnknownPathText));
}

// A directory named by kDataDirEnv is taken as it stands, even a relative one, and gets no app
// identifier appended.
Result<fs::path> data_dir_from_environment() {
  if (std::optional<std::string> dir = environment_value(kDataDirEnv)) return fs::path(*dir);
  return default_data_dir();
}

Result<SetupOptions> setup_options_from_environment() {
  SetupOptions options;
  TRY_ASSIGN(options.data_dir, data_dir_from_environment());
  options.initial_password = environment_value(kInitialPasswordEnv);
  return options;
}

// An existing database wins over a legacy one, and a legacy one over the bundled copy. When none
// is there the path is still returned, naming a file that does not exist yet.
Result<fs::path> locate_database(const fs::path& data_dir, const std::optional<fs::path>& resource_dir) {
  TRY(db::create_private_folders(data_dir));
  const fs::path db_path = data_dir / std::string(kDatabaseFileName);
  if (!file_present(db_path) && file_present(data_dir / std::string(kLegacyDatabaseFileName))) {
    TRY(move_legacy_database(data_dir, db_path));
  }
  if (!file_present(db_path) && resource_dir) {
    const fs::path bundled = *resource_dir / std::string(kResourceDatabase);
    if (file_present(bundled)) TRY(copy_bundled_database(bundled, db_path));
  }
  return db_path;
}

Result<std::shared_ptr<db::DbState>> init_database(const SetupOptions& options, std::ostream& err) {
  TRY_ASSIGN(const fs::path db_path, locate_database(options.data_dir, options.resource_dir));
  // From here on errors and crashes reach the error log.
  set_error_log_path(db_path);
  // A failed backup is written to err and does not keep the database from being opened.
  if (auto backup = db::backup_on_open(db_path, kStartupBackupKeep); !backup.ok()) {
    err << "startup backup failed: " << backup.error_text() << '\n';
  }
  return db::open_database(db_path, err);
}

AppCore::~AppCore() = default;

dispatch::Context AppCore::local_context(dispatch::Transport transport, dispatch::WindowHost* window) const {
  dispatch::Context ctx;
  // Read afresh on each call, so the context carries whoever is the viewer at that moment; no
  // viewer gives an empty id.
  ctx.viewer_id = db::current_viewer().value_or(std::string());
  ctx.transport = transport;
  ctx.clock = &app_now_ms;
  ctx.window = window;
  return ctx;
}

// The database comes first because later steps need its path or the open state. On an early return
// the unique_ptr destroys whatever the core already holds.
Result<std::unique_ptr<AppCore>> setup_app(const SetupOptions& options) {
  std::ostream& err = options.err != nullptr ? *options.err : std::cerr;
  std::unique_ptr<AppCore> core(new AppCore());
  core->data_dir_ = options.data_dir;

  TRY_ASSIGN(core->db_, init_database(options, err));
  const fs::path users_path = users_file_path_for(core->db_->path());
  const fs::path asana_path = asana_token_path_for(core->db_->path());
  core->states_.manage(core->db_);

  if (options.hourly_backup == BackupThread::Start) {
    // A thread that cannot be started is reported by exception, which is turned into an error
    // Result here like the other setup failures.
    try {
      core->backup_thread_ = std::make_unique<HourlyBackupThread>(core->db_);
    } catch (const std::system_error&) {
      return make_error("failed to spawn thread");
    }
  }

  core->states_.manage(std::make_shared<AsanaState>(asana_path));
  core->states_.manage(std::make_shared<KeepAwakeState>());

  // The password is asked for only when the accounts are actually created.
  const fs::path password_folder = core->db_->path().parent_path();
  TRY_ASSIGN(core->auth_, seed_default_users(users_path, default_accounts(), [&]() {
               return initial_password(options.initial_password, password_folder, err);
             }));
  // The viewer is set even when no session is found, so an earlier value in the process is
  // replaced by the empty id.
  TRY_ASSIGN(const std::optional<std::string> signed_in, session_assignee_id(*core->auth_));
  db::set_current_viewer(signed_in.value_or(std::string()));
  core->states_.manage(core->auth_);

  commands::register_all_commands(core->registry_, options.commands);
  // Made last, once the registry and the states it is given have been filled.
  core->dispatcher_ = std::make_unique<dispatch::Dispatcher>(core->registry_, core->states_, options.async_threads);
  return core;
}

}  // namespace tidemarrow
