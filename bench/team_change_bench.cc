// The calls that touch every row, through the dispatcher as a client makes
// them, on generated teams of 53, 200, 500 and 1,000 people (the seeded
// three and the generated ones, 90 working days each), as multiples of the
// floor (snapshot_floor.hh) measured beside them:
// - a team-wide setting and the `get_timeline` right after it: team
//   holidays set and cleared (a holiday three working days ahead moves the
//   work of every row), working weekends on and off, the app zone changed
//   and changed back;
// - the first start of a new day (the setup step with the clock a day on)
//   and the first `get_timeline` after that start, then after a start on
//   the same day;
// - `get_timeline` with nobody signed in, on a core just started.
// The caller is a general admin, so every answer carries the whole team.
// One run each: the goal is ≤ 1.5× the floor for a change and a start, ≤ 0.1×
// for the read after a change, and every figure at 1,000 people ≤ 20× its
// 53-person value.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/dispatch/arguments.hh"
#include "app/setup.hh"
#include "base/system_clock.hh"
#include "generated_team.hh"
#include "readmodel/db_state.hh"
#include "snapshot_floor.hh"
#include "store/schema/schema_tables.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {
namespace {

using bench::must;
using Clock = std::chrono::steady_clock;

constexpr const char* kAdmin = "bench-person-0";

struct Team {
  bench::TempFolder folder;
  std::unique_ptr<AppCore> core;
  std::int64_t today_ms = 0;  // zoned, the app's day at the first start
  std::int64_t day_ms = 0;    // zoned "now" of the last start
};

std::unique_ptr<AppCore> start_core(Team& team) {
  SetupOptions options;
  options.data_dir = team.folder.path;
  options.initial_password = "bench-password";
  options.password_hash_cost = HashCost::Minimal;
  options.hourly_backup = BackupThread::None;
  options.fixed_now_ms = ZonedMs(team.day_ms);
  auto core = setup_app(options);
  must(core.ok() ? Status() : Status(core.error()), "setup");
  return std::move(*core);
}

dispatch::Reply call(Team& team, std::string_view name, const std::string& args, bool as_admin = true) {
  dispatch::Context ctx = team.core->local_context();
  if (as_admin) ctx.session.person = kAdmin;
  // As the command service takes them: a large answer shared, not copied.
  ctx.takes_shared_answers = true;
  return team.core->dispatcher().call_and_wait(name, dispatch::Arguments::from_text(args), std::move(ctx));
}

std::size_t must_call(Team& team, std::string_view name, const std::string& args, bool as_admin = true) {
  dispatch::Reply reply = call(team, name, args, as_admin);
  must(reply.ok() ? Status() : Status(reply.error()), std::string(name).c_str());
  return reply->size();
}

double ms_of(auto&& run) {
  const auto t0 = Clock::now();
  run();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A working day three working days after today, as the holidays' day/month.
std::string holiday_args(const Team& team, bool on) {
  if (!on) return R"({"holidays":{"mode":"none","ranges":[],"workers":[]},"nowMs":)" + std::to_string(team.day_ms) + "}";
  std::int64_t day = day_start_of(team.day_ms);
  for (int working = 0; working < 3;) {
    day += kDayMs;
    if (weekday_of(day) < 5) ++working;
  }
  const CivilDate date = civil_date_of(day);
  const std::string range = "[" + std::to_string(date.month) + "," + std::to_string(date.day) + "," +
                            std::to_string(date.month) + "," + std::to_string(date.day) + "]";
  return R"({"holidays":{"mode":"everyone","ranges":[)" + range + R"(],"workers":[]},"nowMs":)" +
         std::to_string(team.day_ms) + "}";
}

void BM_TeamChangeRatios(benchmark::State& state) {
  const int generated = static_cast<int>(state.range(0));
  Team team;
  std::size_t slots = 0;
  {
    auto opened = db::DbState::open(team.folder.path / "tidemarrow.db");
    must(opened.ok() ? Status() : Status(opened.error()), "open");
    auto held = (*opened)->lock();
    must(db::create_current_schema(held.conn()), "schema");
    slots = bench::store_generated_team(held.conn(), generated, "bench-person-");
    must(held->execute("UPDATE assignees SET general_admin = 1 WHERE id = ?1", kAdmin), "admin");
    must(held->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
  }
  team.today_ms = zoned_ms_at_utc(*TeamCalendar::defaults(), system_utc_now()).ms();
  team.day_ms = team.today_ms;
  team.core = start_core(team);
  // The first read lays out and writes the whole team once.
  std::size_t json_bytes = must_call(team, "get_timeline", "{}");

  for (auto _ : state) {
    bench::SnapshotFloor floor(team.core->db());
    double floor_ms = 1e18;
    for (int k = 0; k < 3; ++k) floor_ms = std::min(floor_ms, ms_of([&] { benchmark::DoNotOptimize(floor.json()); }));
    const auto report = [&](const char* name, double ms) {
      state.counters[std::string(name) + "_ms"] = ms;
      state.counters[std::string(name) + "_x_floor"] = ms / floor_ms;
    };
    report("floor", floor_ms);
    report("read_settled", ms_of([&] { must_call(team, "get_timeline", "{}"); }));

    const auto change_and_read = [&](const char* name, std::string_view command, const std::string& args) {
      report(name, ms_of([&] { must_call(team, command, args); }));
      report((std::string(name) + "_read").c_str(), ms_of([&] { json_bytes = must_call(team, "get_timeline", "{}"); }));
    };
    change_and_read("holidays_set", "set_team_holidays", holiday_args(team, true));
    change_and_read("holidays_clear", "set_team_holidays", holiday_args(team, false));
    change_and_read("weekends_on", "set_work_weekends", R"({"on":true})");
    change_and_read("weekends_off", "set_work_weekends", R"({"on":false})");
    change_and_read("zone_london", "set_time_zone", R"({"zone":"Europe/London"})");
    change_and_read("zone_madrid", "set_time_zone", R"({"zone":"Europe/Madrid"})");

    // The first start of a new day, and the first read after it.
    team.core.reset();
    team.day_ms += kDayMs;
    report("new_day_start", ms_of([&] { team.core = start_core(team); }));
    report("new_day_read", ms_of([&] { must_call(team, "get_timeline", "{}"); }));
    // A start on the same day, and the first read after it.
    team.core.reset();
    report("same_day_start", ms_of([&] { team.core = start_core(team); }));
    report("same_day_read", ms_of([&] { must_call(team, "get_timeline", "{}"); }));
    // Nobody signed in: the answer is empty.
    team.core.reset();
    team.core = start_core(team);
    report("nobody_read", ms_of([&] { must_call(team, "get_timeline", "{}", /*as_admin=*/false); }));
  }
  state.counters["people"] = generated + 3;
  state.counters["slots"] = static_cast<double>(slots);
  state.counters["json_MB"] = static_cast<double>(json_bytes) / 1e6;
}

// Generated people besides the seeded three.
BENCHMARK(BM_TeamChangeRatios)->Arg(50)->Arg(197)->Arg(497)->Arg(997)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemarrow
