#include "ops/startup/open_database.hh"

namespace tidemarrow::db {

void run_startup_cleanups(Connection& conn, const std::vector<StartupCleanup>& cleanups, std::ostream& err) {
  for (const StartupCleanup& cleanup : cleanups) {
    if (!cleanup.run) continue;
    if (Status done = cleanup.run(conn); !done.ok()) err << cleanup.failure_prefix << done.error_text() << '\n';
  }
}

Result<std::shared_ptr<DbState>> open_database(const std::filesystem::path& path, std::ostream& err,
                                               const OpenOptions& options) {
  TRY_ASSIGN(std::shared_ptr<DbState> state, DbState::open(path));
  {
    DbState::Lock held = state->lock();
    Connection& conn = held.conn();
    // The calendar is derived from the stored settings as they stand (on a
    // new file the defaults), so the layout inside the schema step already
    // sees the app zone, the holidays and the weekends. The schema step may
    // make or remake the tables the calendar watches: it looks again.
    TRY(ensure_schema(conn, err, options.schema));
    conn.check_calendar_inputs();
  }
  // After the schema step, which may lay rows out on its own.
  if (options.keep_timeline) state->keep_timeline();
  {
    DbState::Lock held = state->lock();
    run_startup_cleanups(held.conn(), options.cleanups, err);
  }
  return state;
}

}  // namespace tidemarrow::db
