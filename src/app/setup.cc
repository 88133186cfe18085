#include "app/setup.hh"

#include "store/database_location.hh"

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <system_error>
#include <vector>

#include "asana/import_turns.hh"
#include "auth/passwords.hh"
#include "auth/sign_in.hh"
#include "auth/users_file.hh"
#include "base/crash_handler.hh"
#include "base/error_log.hh"
#include "base/private_files.hh"
#include "ops/files/backups.hh"
#include "ops/startup/open_database.hh"
#include "ops/startup/startup_cleanups.hh"
#include "store/db_clocks.hh"
#include "store/upgrade/seed_people.hh"
#include "timeline/math/calendar/calendar.hh"

namespace tidemarrow {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// One default account per seeded person, in the seed order.
std::vector<DefaultAccount> default_accounts() {
  std::vector<DefaultAccount> accounts;
  for (const Assignee& person : db::seed_people()) {
    accounts.push_back(DefaultAccount{person.id, person.name, person.avatar_url});
  }
  return accounts;
}

// The working connection with the schema step and the start checks done.
Result<std::shared_ptr<db::DbState>> open_for_work(const SetupOptions& options, const fs::path& db_path,
                                                   std::ostream& err) {
  // The start-up steps read the same clock as every later call.
  const db::ZonedClock now = db::fixed_zoned_clock(options.fixed_now_ms);
  db::OpenOptions open_options;
  open_options.cleanups = db::startup_cleanups(now);
  open_options.keep_timeline = options.keep_timeline;
  open_options.schema.clocks.app_now = now;
  if (options.general_admin_pattern && !options.general_admin_pattern->empty()) {
    open_options.schema.general_admin_pattern = *options.general_admin_pattern;
  }
  return db::open_database(db_path, err, open_options);
}

}  // namespace

std::string setup_failure_text(std::string_view error_text) {
  std::string text = "Failed to setup app: error encountered during setup hook: ";
  text += error_text;
  return text;
}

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

Result<fs::path> data_dir_from_environment() {
  if (std::optional<std::string> dir = environment_value(kDataDirEnv)) return fs::path(*dir);
  return default_data_dir();
}

Result<SetupOptions> setup_options_from_environment() {
  SetupOptions options;
  TRY_ASSIGN(options.data_dir, data_dir_from_environment());
  options.initial_password = environment_value(kInitialPasswordEnv);
  options.commands.asana = asana::asana_options_from_environment();
  options.general_admin_pattern = environment_value(kGeneralAdminEnv);
  if (std::optional<std::string> now = environment_value(kFixedNowEnv)) options.fixed_now_ms = parse_fixed_now(*now);
  return options;
}

std::optional<ZonedMs> parse_fixed_now(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || stop != end) return std::nullopt;
  return ZonedMs(value);
}

Result<fs::path> locate_database(const fs::path& data_dir, const std::optional<fs::path>& resource_dir) {
  return db::locate_database_file(data_dir, resource_dir);
}

Result<std::shared_ptr<db::DbState>> init_database(const SetupOptions& options, std::ostream& err) {
  TRY_ASSIGN(const fs::path db_path, locate_database(options.data_dir, options.resource_dir));
  // From here on errors and crashes reach the error log.
  set_error_log_path(db_path);
  // The backup copies the file as it is now while the start's own steps
  // run beside it; the setup step ends only once the copy is complete.
  std::unique_ptr<db::StartupBackup> backup = db::StartupBackup::begin(db_path, kStartupBackupKeep);
  Result<std::shared_ptr<db::DbState>> opened = open_for_work(options, db_path, err);
  if (auto copied = backup->finish(); !copied.ok()) {
    err << "startup backup failed: " << copied.error_text() << '\n';
  }
  return opened;
}

AppCore::~AppCore() = default;

dispatch::Clock AppCore::clock() const {
  if (fixed_now_ms_) return [fixed = *fixed_now_ms_] { return fixed; };
  return [db = db_] { return zoned_ms_at_utc(*db->calendar(), db::system_utc_now_ms()); };
}

dispatch::Context AppCore::local_context(dispatch::WindowHost* window) const {
  dispatch::Context ctx;
  ctx.session = dispatch::Session::local_account(stored_sign_in_->person(), *stored_sign_in_);
  ctx.clock = clock();
  ctx.window = window;
  return ctx;
}

Result<std::unique_ptr<AppCore>> setup_app(const SetupOptions& options) {
  Result<std::unique_ptr<AppCore>> core = build_core(options);
  // A failed setup ends the program; once the error log has its path it
  // keeps the reason, as it keeps a crash's, for whoever never saw the
  // standard error of a window program.
  if (!core.ok()) log_panic(setup_failure_text(core.error_text()));
  return core;
}

Result<std::unique_ptr<AppCore>> build_core(const SetupOptions& options) {
  std::ostream& err = options.err != nullptr ? *options.err : std::cerr;
  std::unique_ptr<AppCore> core(new AppCore());
  core->data_dir_ = options.data_dir;
  core->fixed_now_ms_ = options.fixed_now_ms;

  TRY_ASSIGN(core->db_, init_database(options, err));
  // The start-up work above loaded afresh; from here on the answers are
  // written from the timeline kept between calls.
  if (options.keep_timeline) core->db_->keep_timeline();
  const fs::path users_path = users_file_path_for(core->db_->path());
  const fs::path asana_path = asana_token_path_for(core->db_->path());
  core->states_.manage(core->db_);

  if (options.hourly_backup == BackupThread::Start) {
    try {
      core->backup_thread_ = std::make_unique<HourlyBackupThread>(core->db_);
    } catch (const std::system_error&) {
      return make_error("failed to spawn thread");
    }
  }

  core->states_.manage(std::make_shared<AsanaState>(asana_path));
  core->states_.manage(std::make_shared<AsanaImportTurns>());
  core->states_.manage(std::make_shared<KeepAwakeState>());

  // The password is asked for only when the accounts are actually created.
  const fs::path password_folder = core->db_->path().parent_path();
  TRY_ASSIGN(core->auth_, seed_default_users(users_path, default_accounts(), [&](const std::vector<std::string>& logins) {
               return initial_passwords(options.initial_password, logins, password_folder, err);
             }, options.password_hash_cost,
             options.sign_in_clock ? options.sign_in_clock : SignInLimiter::Clock(&SignInLimiter::steady_ms)));
  TRY_ASSIGN(core->stored_sign_in_, StoredSignIn::open(*core->auth_));
  core->states_.manage(core->auth_);

  commands::register_all_commands(core->registry_, options.commands);
  core->dispatcher_ = std::make_unique<dispatch::Dispatcher>(core->registry_, core->states_, options.async_threads);
  return core;
}

}  // namespace tidemarrow
