#pragma once
// Turning the database file into the one live connection of the process:
// the schema brought up to date and the start-up cleanups run. Runs once,
// at start, before the state is shared with any other thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "readmodel/db_state.hh"
#include "store/sql/connection.hh"
#include "store/upgrade/schema_migrations.hh"

namespace tidemarrow::db {

// One start-up data cleanup: its failure is printed as `failure_prefix`
// followed by the error text and a line feed, and the open goes on with
// the next one.
struct StartupCleanup {
  std::string_view failure_prefix;
  std::function<Status(Connection&)> run;
};

struct OpenOptions {
  SchemaOptions schema;
  // The start-up data cleanups, in the order they run after the schema step
  // and the personal settings. The caller that knows them (the setup step)
  // supplies the list; empty runs none.
  std::vector<StartupCleanup> cleanups;
  // The timeline is kept between calls from the cleanups on (see
  // DbState::keep_timeline), so that a start that lays every row out hands
  // that lay-out to the first read.
  bool keep_timeline = false;
};

// Opens (creating the folder and the file when missing) the working
// connection with the WAL journal and foreign keys and the team calendar
// derived from the stored settings; brings the schema up to date with its
// repairs, migrations and seed people; runs the cleanups. A failure to open, of the pragmas or of the schema step ends
// the open with its text and closes the connection. Start-up problems that
// do not stop it are printed to `err`.
Result<std::shared_ptr<DbState>> open_database(const std::filesystem::path& path, std::ostream& err,
                                               const OpenOptions& options = {});

// Runs the cleanups in order, each whatever the previous one's outcome.
void run_startup_cleanups(Connection& conn, const std::vector<StartupCleanup>& cleanups, std::ostream& err);

}  // namespace tidemarrow::db
