// The start-up of `tidemarrow invoke` on a generated team: the setup step
// over the data folder (start-up backup, schema step, start checks,
// accounts, commands) and one command, then the core ends, as the process
// does. The team has been started once before timing, so what is timed is
// an ordinary start on a day the team was already opened.
//
// - Floor: one pass over the rows, one SELECT of every slot read into
//   records: what the start checks together should cost about.
// - InvokeStartupNewDay: the first start of each new day, on a copy of the
//   team of its own: the day-start and eight-hour checks find every row's
//   day moved on and read each row once. The days run on through weekends,
//   on which no coming day is laid: the fastest run is such a day's.
// - StartupRatios: the start, the first start of a new day and the floor
//   at 50 and at 200 people in turn within each iteration (a shared, noisy
//   machine weighs on all alike), each figure its fastest run: the starts
//   against their floor, and each figure at 200 people against its value at
//   50 (the cost grows in line with the team when that stays near 4).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>

#include "app/dispatch/arguments.hh"
#include "app/setup.hh"
#include "generated_team.hh"
#include "readmodel/db_state.hh"
#include "store/schema/schema_tables.hh"
#include "store/slot_queries.hh"

namespace tidemarrow {
namespace {

using bench::must;
using Clock = std::chrono::steady_clock;

struct StartupTeam {
  bench::TempFolder folder;
  std::size_t slots = 0;
  // The day of the last new-day start (zoned ms); 0 before the first.
  std::int64_t new_day_ms = 0;
};

SetupOptions options_for(const StartupTeam& team, std::optional<std::int64_t> now_ms) {
  SetupOptions options;
  if (now_ms) options.fixed_now_ms = ZonedMs(*now_ms);
  options.data_dir = team.folder.path;
  options.initial_password = "bench-password";
  options.password_hash_cost = HashCost::Minimal;
  options.hourly_backup = BackupThread::None;
  options.async_threads = 1;
  return options;
}

// One start as `invoke` makes it: setup, one command, the core ends. Without
// a clock of its own it reads the machine's.
void start_once(const StartupTeam& team, std::optional<std::int64_t> now_ms = std::nullopt) {
  auto core = setup_app(options_for(team, now_ms));
  must(core.ok() ? Status() : Status(core.error()), "setup");
  AppCore& app = **core;
  const dispatch::Reply reply = app.dispatcher().call_and_wait("auth_session", dispatch::Arguments::from_text("{}"),
                                                               app.local_context());
  must(reply.ok() ? Status() : Status(reply.error()), "auth_session");
  benchmark::DoNotOptimize(reply->text.size());
}

enum class Days {
  Same,  // every start on the machine's day
  New,   // every start on a day after the last one's
};

// The zoned "now" of the next new-day start of a team: a day later each time.
std::int64_t next_new_day(StartupTeam& team) {
  constexpr std::int64_t kDayMs = 86'400'000;
  if (team.new_day_ms == 0) {
    team.new_day_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  }
  team.new_day_ms += kDayMs;
  return team.new_day_ms;
}

// A stored team per size and kind of start, made and started once on first
// use.
StartupTeam& team_of(int people, Days days = Days::Same) {
  static std::map<std::pair<int, Days>, std::unique_ptr<StartupTeam>> teams;
  auto& team = teams[{people, days}];
  if (team) return *team;
  team = std::make_unique<StartupTeam>();
  {
    auto opened = db::DbState::open(team->folder.path / "tidemarrow.db");
    must(opened.ok() ? Status() : Status(opened.error()), "open");
    auto held = (*opened)->lock();
    must(db::create_current_schema(held.conn()), "schema");
    team->slots = bench::store_generated_team(held.conn(), people, "bench-person-");
    must(held->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
  }
  // The first start of a file does its one-time steps; later ones do not.
  if (days == Days::Same) {
    start_once(*team);
  } else {
    start_once(*team, next_new_day(*team));
  }
  return *team;
}

std::size_t one_pass(const StartupTeam& team) {
  auto opened = db::DbState::open(team.folder.path / "tidemarrow.db");
  must(opened.ok() ? Status() : Status(opened.error()), "open");
  auto held = (*opened)->lock();
  auto slots = db::all_slots(held.conn());
  must(slots.ok() ? Status() : Status(slots.error()), "slots");
  return slots->size();
}

double timed_ms(double best_ms, auto&& run) {
  const auto t0 = Clock::now();
  run();
  return std::min(best_ms, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
}

void BM_StartupFloor(benchmark::State& state) {
  const StartupTeam& team = team_of(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(one_pass(team));
  state.counters["slots"] = static_cast<double>(team.slots);
}

void BM_InvokeStartup(benchmark::State& state) {
  const StartupTeam& team = team_of(static_cast<int>(state.range(0)));
  for (auto _ : state) start_once(team);
  state.counters["slots"] = static_cast<double>(team.slots);
}

void BM_InvokeStartupNewDay(benchmark::State& state) {
  StartupTeam& team = team_of(static_cast<int>(state.range(0)), Days::New);
  for (auto _ : state) start_once(team, next_new_day(team));
  state.counters["slots"] = static_cast<double>(team.slots);
}

void BM_StartupRatios(benchmark::State& state) {
  const StartupTeam& small = team_of(50);
  const StartupTeam& big = team_of(200);
  StartupTeam& small_new_day = team_of(50, Days::New);
  StartupTeam& big_new_day = team_of(200, Days::New);
  double floor_small = 1e18, floor_big = 1e18, start_small = 1e18, start_big = 1e18;
  double new_day_small = 1e18, new_day_big = 1e18;
  for (auto _ : state) {
    floor_small = timed_ms(floor_small, [&] { benchmark::DoNotOptimize(one_pass(small)); });
    start_small = timed_ms(start_small, [&] { start_once(small); });
    new_day_small = timed_ms(new_day_small, [&] { start_once(small_new_day, next_new_day(small_new_day)); });
    floor_big = timed_ms(floor_big, [&] { benchmark::DoNotOptimize(one_pass(big)); });
    start_big = timed_ms(start_big, [&] { start_once(big); });
    new_day_big = timed_ms(new_day_big, [&] { start_once(big_new_day, next_new_day(big_new_day)); });
  }
  state.counters["floor50_ms"] = floor_small;
  state.counters["start50_ms"] = start_small;
  state.counters["floor200_ms"] = floor_big;
  state.counters["start200_ms"] = start_big;
  state.counters["start50_x_floor"] = start_small / floor_small;
  state.counters["start200_x_floor"] = start_big / floor_big;
  state.counters["start200_x_start50"] = start_big / start_small;
  state.counters["newday50_ms"] = new_day_small;
  state.counters["newday200_ms"] = new_day_big;
  state.counters["newday50_x_floor"] = new_day_small / floor_small;
  state.counters["newday200_x_floor"] = new_day_big / floor_big;
  state.counters["newday200_x_newday50"] = new_day_big / new_day_small;
  state.counters["slots200_x_slots50"] = static_cast<double>(big.slots) / static_cast<double>(small.slots);
}

// Team size in people, 90 working days each (50: 27,000 slots).
BENCHMARK(BM_StartupFloor)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvokeStartup)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvokeStartupNewDay)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupRatios)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemarrow
