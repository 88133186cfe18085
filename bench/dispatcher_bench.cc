// Commands through the dispatcher, as a client calls them: the setup step
// over a data folder holding a generated team, then `get_timeline` and
// `move_slot` with JSON arguments in and the snapshot's JSON text out. At 25
// and 50 people, so a cost that grows faster than the team shows.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "generated_team.hh"
#include "app/dispatch/arguments.hh"
#include "app/setup.hh"
#include "timeline/db/db_state.hh"
#include "timeline/db/schema_tables.hh"
#include "timeline/db/slot_queries.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {
namespace {

using bench::must;

struct App {
  bench::TempFolder folder;
  std::unique_ptr<AppCore> core;
  std::string moved_slot;
  std::string mover;
  std::int64_t slot_start = 0;
};

App& app_of(int people) {
  static std::map<int, std::unique_ptr<App>> apps;
  auto& app = apps[people];
  if (app) return *app;
  app = std::make_unique<App>();
  {
    auto opened = db::DbState::open(app->folder.path / "tidemarrow.db");
    must(opened.ok() ? Status() : Status(opened.error()), "open");
    auto held = (*opened)->lock();
    must(db::create_current_schema(held.conn()), "schema");
    bench::store_generated_team(held.conn(), people, "bench-person-");
    auto slots = db::slots_of_row(held.conn(), "row-bench-person-0");
    must(slots.ok() ? Status() : Status(slots.error()), "slots");
    // A task a week ahead: moving it to the next hour and back is always allowed.
    const std::int64_t week_ahead = day_start_of(zoned_ms_at_utc(*TeamCalendar::defaults(), system_utc_ms())) + 7 * kDayMs;
    for (const Slot& s : *slots) {
      if (!s.is_offline() && slot_start_ms(s) >= week_ahead) {
        app->moved_slot = s.id;
        app->slot_start = slot_start_ms(s);
        break;
      }
    }
  }
  SetupOptions options;
  options.data_dir = app->folder.path;
  options.initial_password = "bench-password";
  options.hourly_backup = BackupThread::None;
  auto core = setup_app(options);
  must(core.ok() ? Status() : Status(core.error()), "setup");
  app->core = std::move(*core);
  app->mover = "bench-person-0";
  {
    // The caller is a general admin, so every snapshot carries the whole team.
    auto held = app->core->db().lock();
    must(held->execute("UPDATE assignees SET general_admin = 1 WHERE id = ?1", app->mover), "admin");
  }
  return *app;
}

dispatch::Reply call(App& app, std::string_view name, const std::string& args) {
  auto parsed = dispatch::Arguments::from_text(args);
  dispatch::Context ctx = app.core->local_context(dispatch::Transport::Invoke);
  ctx.session.person = app.mover;
  return app.core->dispatcher().call_and_wait(name, std::move(parsed), std::move(ctx));
}

void BM_DispatchGetTimeline(benchmark::State& state) {
  App& app = app_of(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    dispatch::Reply reply = call(app, "get_timeline", "{}");
    must(reply.ok() ? Status() : Status(reply.error()), "get_timeline");
    bytes = reply->text.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["json_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_DispatchMoveSlot(benchmark::State& state) {
  App& app = app_of(static_cast<int>(state.range(0)));
  bool forward = true;
  for (auto _ : state) {
    const std::int64_t start = app.slot_start + (forward ? kHourMs : 0);
    forward = !forward;
    const std::string args = R"({"slotId":")" + app.moved_slot + R"(","toAssigneeId":")" + app.mover +
                             R"(","startAt":")" + format_iso_ms(start) + R"("})";
    dispatch::Reply reply = call(app, "move_slot", args);
    must(reply.ok() ? Status() : Status(reply.error()), "move_slot");
    benchmark::DoNotOptimize(reply->text.size());
  }
}

BENCHMARK(BM_DispatchGetTimeline)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatchMoveSlot)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemarrow
