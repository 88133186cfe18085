// The timeline snapshot against its floor, on generated teams stored in a
// temporary database: each person has one row of 90 working days ahead,
// each day framed by Offline time (night, lunch, evening) with three tasks,
// six slots a day in all (50 people: 27,000 slots). The team is laid out
// once before timing, as a stored timeline is.
//
// - Floor: one SELECT of the snapshot's slots and writing the same JSON text.
// - LoadSnapshot: loading the snapshot (every table) and writing its JSON.
// - GetTimeline: get_timeline's body (re-lay every row, nothing to write,
//   load) and writing its JSON.
// Each runs at 25 and 50 people, so that a cost that grows faster than the
// team shows.

#include <benchmark/benchmark.h>

#include "generated_team.hh"
#include "snapshot_floor.hh"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/uuid.hh"
#include "readmodel/db_state.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/meta.hh"
#include "store/row_mapping.hh"
#include "store/save_slots.hh"
#include "store/schema/schema_tables.hh"
#include "store/sql/transaction.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {
namespace {

using bench::must;
using bench::TempFolder;

struct Team {
  TempFolder folder;
  std::shared_ptr<db::DbState> state;
  std::size_t slots = 0;
  std::size_t json_bytes = 0;
};

// One stored, laid-out team per size, made on first use.
Team& team_of(int people) {
  static std::map<int, std::unique_ptr<Team>> teams;
  auto& team = teams[people];
  if (team) return *team;
  team = std::make_unique<Team>();
  auto opened = db::DbState::open(team->folder.path / "tidemarrow.db");
  must(opened.ok() ? Status() : Status(opened.error()), "open");
  team->state = *opened;
  auto held = team->state->lock();
  must(db::create_current_schema(held.conn()), "schema");
  team->slots = bench::store_generated_team(held.conn(), people);
  // Reads then come from the database file, as after a restart, not from a
  // write-ahead log grown by the generation.
  must(held->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
  return *team;
}

void report(benchmark::State& state, const Team& team, std::size_t json_bytes) {
  state.counters["slots"] = static_cast<double>(team.slots);
  if (json_bytes != 0) state.counters["json_MB"] = static_cast<double>(json_bytes) / 1e6;
}

// The floor's JSON: the small tables read once, then the slots with one
// SELECT and the whole snapshot written as text.
class Floor : public bench::SnapshotFloor {
 public:
  explicit Floor(Team& team) : SnapshotFloor(*team.state) {}
};

std::string loaded_json(Team& team) { return serialize_timeline_snapshot(*db::lock_and_load_snapshot(*team.state, db::kWholeSnapshot)); }
std::string timeline_json(Team& team) { return serialize_timeline_snapshot(*db::db_get_timeline(*team.state, db::kWholeSnapshot, db::Clocks{})); }

void BM_Floor(benchmark::State& state) {
  Team& team = team_of(static_cast<int>(state.range(0)));
  Floor floor(team);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string json = floor.json();
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  report(state, team, bytes);
}

// The three in turn within each iteration, so that a shared, noisy machine
// weighs on all of them alike; the ratios use each one's fastest run.
void BM_RatiosToFloor(benchmark::State& state) {
  Team& team = team_of(static_cast<int>(state.range(0)));
  Floor floor(team);
  using Clock = std::chrono::steady_clock;
  double best[3] = {1e18, 1e18, 1e18};
  const auto timed = [](double& best_ms, auto&& run) {
    const auto t0 = Clock::now();
    const std::string json = run();
    benchmark::DoNotOptimize(json.data());
    best_ms = std::min(best_ms, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  };
  for (auto _ : state) {
    timed(best[0], [&] { return floor.json(); });
    timed(best[1], [&] { return loaded_json(team); });
    timed(best[2], [&] { return timeline_json(team); });
  }
  state.counters["floor_ms"] = best[0];
  state.counters["load_ms"] = best[1];
  state.counters["get_timeline_ms"] = best[2];
  state.counters["load_x_floor"] = best[1] / best[0];
  state.counters["get_timeline_x_floor"] = best[2] / best[0];
  report(state, team, 0);
}

void BM_LoadSnapshot(benchmark::State& state) {
  Team& team = team_of(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string json = loaded_json(team);
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  report(state, team, bytes);
}

void BM_GetTimeline(benchmark::State& state) {
  Team& team = team_of(static_cast<int>(state.range(0)));
  std::string stamp_before;
  {
    auto held = team.state->lock();
    stamp_before = *db::read_updated_at(held.conn());
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string json = timeline_json(team);
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  auto held = team.state->lock();
  if (*db::read_updated_at(held.conn()) != stamp_before) state.SkipWithError("get_timeline wrote a laid-out team");
  report(state, team, bytes);
}

// Team size in people, 90 working days each: 25 and 50 (27,000 slots).
BENCHMARK(BM_Floor)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSnapshot)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetTimeline)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatiosToFloor)->Arg(25)->Arg(50)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemarrow
