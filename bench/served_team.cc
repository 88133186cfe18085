/*
 * Sets up a served team for benchmarks and builds the calls they send. The team is first stored in
 * a database in a temporary folder; a core is then set up on that folder, the slots to rename and
 * move are picked through it, and an HTTP service is started over it and signed in to. The
 * argument builders return JSON text that suits either the HTTP route or `dispatch_call`, which
 * goes straight to the core's dispatcher. `ServedTeam` carries the slot ids, the token and the
 * direction of the next move between calls.
 */
#include "served_team.hh"

#include <httplib.h>

#include <sstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/system_clock.hh"
#include "base/time_text.hh"
#include "readmodel/db_state.hh"
#include "server/serve/core_backend.hh"
#include "store/schema/schema_tables.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::bench {

using nlohmann::json;

std::unique_ptr<ServedTeam> serve_generated_team(int generated, const char* password) {
  auto team = std::make_unique<ServedTeam>();
  {
    // This scope releases the lock and then the database handle before `setup_app` opens the same
    // folder.
    auto opened = must_value(db::DbState::open(team->folder.path / std::string(kDatabaseFileName)), "open");
    db::DbState::Lock held = opened->lock();
    must(db::create_current_schema(held.conn()), "schema");
    store_generated_team(held.conn(), generated, "bench-person-");
  }
  std::ostringstream notices;
  SetupOptions setup;
  setup.data_dir = team->folder.path;
  setup.initial_password = password;
  setup.hourly_backup = BackupThread::None;
  setup.err = &notices;
  // The slot ids are read only after this step, since start-up work may store slots anew.
  team->core = must_value(setup_app(setup), "setup");
  {
    db::DbState::Lock held = team->core->db().lock();
    must(held->execute("UPDATE assignees SET general_admin = 1 WHERE id = ?1", std::string(kServedViewer)), "admin");
    auto task = held->query_optional(
        "SELECT id FROM slots WHERE assignee_id = 'bench-person-7' AND status = 'pending' AND title <> 'Offline'"
        " ORDER BY start_at DESC LIMIT 1",
        [](const db::Statement& row) { return row.text(0); });
    team->task_id = must_value(std::move(task), "task").value_or("");
    // A task a week ahead: moving it an hour on and back is always allowed.
    const std::string week_ahead =
        time_text(day_start_of(zoned_ms_at_utc(*TeamCalendar::defaults(), system_utc_now())) + 7 * kOneDay);
    // Takes the earliest pending task at or after the bound, so the row's nearer work lies before
    // it.
    auto moved = held->query_optional(
        "SELECT id, start_at FROM slots WHERE assignee_id = 'bench-person-3' AND status = 'pending'"
        " AND title <> 'Offline' AND start_at >= ?1 ORDER BY start_at LIMIT 1",
        [](const db::Statement& row) -> Result<std::pair<std::string, std::string>> {
          TRY_ASSIGN(std::string id, row.text(0));
          TRY_ASSIGN(std::string start, row.text(1));
          return std::pair(std::move(id), std::move(start));
        },
        week_ahead);
    const auto found = must_value(std::move(moved), "moved task");
    must(found ? Status() : Status(make_error("no task to move")), "moved task");
    team->moved_id = found->first;
    team->moved_start = parse_iso_ms(found->second).value_or(0);
    // Folds the write-ahead log into the database file and empties it, so the set-up's writes are
    // not left for the measured calls to checkpoint.
    must(held->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
  }
  server::ServeOptions options;
  options.port = 0;
  options.data_dir = team->folder.path.string();
  // Port 0 lets the system choose a free port, read back below. The service works over the core,
  // so the core must outlive it: `ServedTeam` declares it earlier and so destroys it later.
  team->service = must_value(server::HttpService::start(options, server::backend_over(*team->core)), "service");

  httplib::Client c("127.0.0.1", team->service->port());
  auto r = c.Post("/api/invoke/auth_login", json{{"login", "Ana"}, {"password", password}}.dump(), "application/json");
  must(r && r->status == 200 ? Status() : Status(make_error("sign-in failed")), "sign-in");
  team->token = r->get_header_value("x-session-token");
  must(team->token.empty() ? Status(make_error("no token")) : Status(), "sign-in");
  return team;
}

// Skips HTTP and the sign-in token but acts as the same viewer, so the gap to a served call is
// what HTTP adds.
dispatch::JsonText dispatch_call(ServedTeam& team, std::string_view name, const std::string& args) {
  dispatch::Context ctx;
  ctx.session = dispatch::Session::service_token(kServedViewer);
  ctx.clock = team.core->clock();
  dispatch::Reply reply = team.core->dispatcher().call_and_wait(name, dispatch::Arguments::from_text(args), std::move(ctx));
  return must_value(std::move(reply), std::string(name).c_str());
}

std::string rename_args(const ServedTeam& team, int k) {
  return json{{"slotId", team.task_id}, {"patch", {{"title", "renamed " + std::to_string(k)}}}}.dump();
}

std::string move_args(ServedTeam& team) {
  // With a stored start of 09:00, successive calls give 10:00, 09:00, 10:00: each start is counted
  // from `moved_start`, so moves never drift. The direction flips when the text is built, not when
  // the move succeeds, so send each result once and in order.
  const std::int64_t start = team.moved_start + (team.forward ? kHourMs : 0);
  team.forward = !team.forward;
  return json{{"slotId", team.moved_id}, {"toAssigneeId", "bench-person-3"}, {"startAt", format_iso_ms(start)}}.dump();
}

std::string create_args(std::string_view title) {
  return json{{"assigneeId", "bench-person-5"}, {"partial", {{"title", std::string(title)}, {"durationMs", 3'600'000}}}}
      .dump();
}

void remove_created(ServedTeam& team, std::string_view title) {
  std::vector<std::string> ids;
  {
    db::DbState::Lock held = team.core->db().lock();
    auto stmt = must_value(held->prepare("SELECT id FROM slots WHERE title = ?1"), "created");
    must(stmt.bind_all(std::string(title)), "created");
    while (must_value(stmt.step(), "created")) ids.push_back(must_value(stmt.text(0), "created"));
  }
  // The ids are gathered first and the lock released, because each delete needs the database
  // itself.
  for (const std::string& id : ids) dispatch_call(team, "delete_slot", json{{"slotId", id}}.dump());
}

}  // namespace tidemarrow::bench
