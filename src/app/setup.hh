#pragma once
// The setup step: from a data folder to a command core that is ready to
// answer. In order: find or create the database file (current name, legacy
// name, or the bundled copy), point the error log at its folder and install
// the crash handler, back the file up, open it; register the database
// state; start the hourly backup thread; register the Asana and keep-awake
// states, both idle; load the local accounts, creating the default ones on
// the first start; open the stored session, through which the desktop acts;
// register the accounts state; and register every command.
//
// Every binary mode runs it once: the window, the command service and the
// command-line runner. A failure ends start-up with setup_failure_text.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/commands/register_all.hh"
#include "app/dispatch/context.hh"
#include "app/dispatch/dispatcher.hh"
#include "app/dispatch/managed_states.hh"
#include "app/dispatch/registry.hh"
#include "app/hourly_backup_thread.hh"
#include "app/keep_awake_state.hh"
#include "asana/asana_state.hh"
#include "auth/auth_state.hh"
#include "auth/passwords.hh"
#include "auth/stored_sign_in.hh"
#include "base/result.hh"
#include "readmodel/db_state.hh"

namespace tidemarrow {

inline constexpr const char* kDataDirEnv = "TIDEMARROW_DATA_DIR";
inline constexpr const char* kInitialPasswordEnv = "TIDEMARROW_INITIAL_PASSWORD";
inline constexpr const char* kGeneralAdminEnv = "TIDEMARROW_GENERAL_ADMIN";
// When set to a whole integer: a fixed clock, in zoned milliseconds of the
// app time zone, for tests. Unset in normal use.
inline constexpr const char* kFixedNowEnv = "TIDEMARROW_NOW_MS";
// The sub-folder of the user's data folder, named by the app's identifier.
inline constexpr std::string_view kAppIdentifier = "com.quenvoral.app";
inline constexpr std::string_view kDatabaseFileName = "tidemarrow.db";
inline constexpr std::string_view kLegacyDatabaseFileName = "quenvoral.db";
// The bundled starting database, relative to the resource folder.
inline constexpr std::string_view kResourceDatabase = "data/timeline.db";
inline constexpr std::size_t kStartupBackupKeep = 24;
inline constexpr std::string_view kUnknownPathText = "unknown path";

// "Failed to setup app: error encountered during setup hook: " + text.
std::string setup_failure_text(std::string_view error_text);

// The user's data folder ($XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share) followed by "com.quenvoral.app"; "unknown path" when
// neither is known.
Result<std::filesystem::path> default_data_dir();
// TIDEMARROW_DATA_DIR when set and not empty, else default_data_dir().
Result<std::filesystem::path> data_dir_from_environment();

enum class BackupThread {
  Start,  // the hourly backup thread runs while the core lives
  None,   // no hourly backups (the start-up backup still runs)
};

struct SetupOptions {
  std::filesystem::path data_dir;
  // The initial password of every default account; nothing (or empty)
  // when not configured: each account gets a generated one of its own,
  // written to `initial-password` in the data folder, and only that file's
  // path is printed.
  std::optional<std::string> initial_password;
  // The LIKE pattern over people's names that picks the general admin of a
  // new planning file (once per file, the first match by position wins);
  // nothing (or empty): the first default account's login.
  std::optional<std::string> general_admin_pattern;
  // The cost of the accounts' password hashes; only tests lower it.
  HashCost password_hash_cost = HashCost::Interactive;
  // The clock the sign-in limits count time by; empty: the steady clock.
  // Only tests set it.
  SignInLimiter::Clock sign_in_clock;
  // Where a bundled "data/timeline.db" would be; nothing when the program
  // has no resource folder.
  std::optional<std::filesystem::path> resource_dir;
  // The moment the app's clock stands at, as zoned milliseconds of the app
  // time zone; nothing: the system clock in the app zone in force.
  std::optional<ZonedMs> fixed_now_ms;
  BackupThread hourly_backup = BackupThread::Start;
  commands::CommandOptions commands;
  std::size_t async_threads = dispatch::kDefaultAsyncThreads;
  // Whether snapshots are written from the timeline kept between calls
  // (off: every answer loads afresh, as a benchmark's baseline does).
  bool keep_timeline = true;
  // Start-up notices and the problems that do not stop it.
  std::ostream* err = nullptr;  // nullptr: standard error
};

// The data folder, the initial password, the general-admin pattern and the
// fixed clock from the environment.
Result<SetupOptions> setup_options_from_environment();

// The fixed clock's text read as a whole decimal integer (a leading minus
// allowed); nothing for any other text, which leaves the clock running.
std::optional<ZonedMs> parse_fixed_now(std::string_view text);

// The database file of a data folder, after moving a legacy file (with its
// "-wal" and "-shm" companions) to the current name or copying the bundled
// database when there is neither. The folder is created (0700) when
// missing. A failed rename or copy ends with the system's text; what was
// moved or copied before stays.
Result<std::filesystem::path> locate_database(const std::filesystem::path& data_dir,
                                              const std::optional<std::filesystem::path>& resource_dir);

// locate_database, the error log and crash handler, then open_database
// with the start-up backup beside it: the backup copies the file as it was
// before the start's own steps, and is complete before this returns (its
// failure is printed as "startup backup failed: " + text and start-up goes
// on).
Result<std::shared_ptr<db::DbState>> init_database(const SetupOptions& options, std::ostream& err);

// The running command core. Destroying it waits for the asynchronous calls
// still running and stops the hourly backup thread.
class AppCore {
 public:
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;
  ~AppCore();

  const std::filesystem::path& data_dir() const { return data_dir_; }
  const std::filesystem::path& database_path() const { return db_->path(); }
  db::DbState& db() { return *db_; }
  AuthState& auth() { return *auth_; }
  const dispatch::ManagedStates& states() const { return states_; }
  const dispatch::Registry& registry() const { return registry_; }
  dispatch::Dispatcher& dispatcher() { return *dispatcher_; }
  // The app clock: the fixed moment of the options, else the current moment
  // in the app zone of the calendar in force.
  dispatch::Clock clock() const;

  // A call on a local channel (the window, the command line): the desktop
  // user's own session, the stored session of the accounts file (the
  // person signed in there acts, and a sign-in is kept there for the later
  // calls); the app clock tells the time.
  dispatch::Context local_context(dispatch::WindowHost* window = nullptr) const;
  // The desktop's signed-in person; empty while nobody is signed in.
  std::string local_person() const { return stored_sign_in_->person(); }

 private:
  friend Result<std::unique_ptr<AppCore>> build_core(const SetupOptions& options);
  AppCore() = default;

  std::filesystem::path data_dir_;
  std::optional<ZonedMs> fixed_now_ms_;
  std::shared_ptr<db::DbState> db_;
  std::shared_ptr<AuthState> auth_;
  // The desktop user's sign-in: the stored session of the accounts file.
  std::unique_ptr<StoredSignIn> stored_sign_in_;
  dispatch::ManagedStates states_;
  dispatch::Registry registry_;
  std::unique_ptr<HourlyBackupThread> backup_thread_;
  // Last: stopped first, while everything its calls use still exists.
  std::unique_ptr<dispatch::Dispatcher> dispatcher_;
};

// The setup step. Its error text is the cause only; the caller ends
// start-up with setup_failure_text of it. A failure that comes once the
// error log's path is set is also written to the log with the crash tag, as
// setup_failure_text of the cause.
Result<std::unique_ptr<AppCore>> setup_app(const SetupOptions& options);
// The setup step's work, without the log entry of a failure.
Result<std::unique_ptr<AppCore>> build_core(const SetupOptions& options);

}  // namespace tidemarrow
