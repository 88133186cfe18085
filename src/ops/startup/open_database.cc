#include "ops/startup/open_database.hh"

#include <optional>
#include <string>

#include "readmodel/snapshot_loading.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "timeline/types/team_calendar.hh"
#include "timeline/types/team_holidays.hh"

namespace tidemarrow::db {

namespace {

TeamHolidays stored_team_holidays(Connection& conn) {
  auto stored = read_meta_value(conn, meta_key::kTeamHolidays);
  if (!stored.ok() || !stored->has_value()) return TeamHolidays{};
  auto read = deserialize_team_holidays(**stored);
  return read.ok() ? std::move(read).value() : TeamHolidays{};
}

std::string stored_time_zone(Connection& conn) {
  auto stored = read_meta_value(conn, meta_key::kTimeZone);
  if (!stored.ok() || !stored->has_value()) return std::string(meta_key::kDefaultTimeZone);
  return std::move(**stored);
}

}  // namespace

void load_team_settings(Connection& conn) {
  TeamCalendar::Builder cal(conn.calendar());
  // Skip-holidays always starts off: only a command or an import turns it on.
  cal.set_skip_holidays(false);
  cal.set_team_holidays(stored_team_holidays(conn));
  const auto weekends = read_meta_switch(conn, meta_key::kWorkWeekends);
  cal.set_work_weekends(weekends.ok() && *weekends);
  if (!cal.set_app_zone(stored_time_zone(conn)).ok()) (void)cal.set_app_zone(meta_key::kDefaultTimeZone);
  conn.replace_calendar(cal.build());
}

void load_personal_settings(Connection& conn) {
  auto stmt = conn.prepare("SELECT id, day_anchors, time_zone FROM assignees");
  if (!stmt.ok()) return;
  TeamCalendar::Builder cal(conn.calendar());
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row.ok() || !*has_row) break;
    auto id = stmt->text(0);
    auto anchors = stmt->text(1);
    auto zone = stmt->text(2);
    if (!id.ok() || !anchors.ok() || !zone.ok()) continue;
    cal.set_day_anchors(*id, parse_day_anchors(*anchors));
    cal.set_person_zone(*id, *zone);
  }
  conn.replace_calendar(cal.build());
}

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
    // The settings come first: on a new file their queries fail and the
    // defaults apply, and the layout inside the schema step already sees
    // the app zone, the holidays and the weekends.
    load_team_settings(conn);
    TRY(ensure_schema(conn, err, options.schema));
    load_personal_settings(conn);
    run_startup_cleanups(conn, options.cleanups, err);
  }
  return state;
}

}  // namespace tidemarrow::db
