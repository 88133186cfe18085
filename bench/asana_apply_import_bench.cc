// The database half of an Asana import on the generated team (each person's
// row holds 90 working days of Offline time and tasks): every person is
// linked to an Asana user, and the fetched records of 200 open tasks each,
// due over the coming weeks, are applied as the import job applies them.
//
// - FirstImport: the tasks are new; each becomes a slot placed by its
//   deadline, the rows are re-planned, reconciled and the feed items written.
//   A fresh copy of the stored team for each run (not timed).
// - Reimport: the same records once more, as the page's five-minute import
//   does: every slot is refreshed in place, nothing is created.
// Both at 25 and 50 people, so that a cost growing faster than the team (a
// scan of the team per task) shows as more than twice the time.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/system_clock.hh"
#include "base/time_text.hh"
#include "generated_team.hh"
#include "ops/asana/asana_import_db.hh"
#include "readmodel/db_state.hh"
#include "store/schema/schema_tables.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {
namespace {

using bench::must;
using bench::TempFolder;

constexpr int kTasksPerPerson = 200;

// One stored, linked team per size, made on first use; runs copy its file.
struct StoredTeam {
  TempFolder folder;
  std::filesystem::path file;
};

StoredTeam& stored_team(int people) {
  static std::map<int, std::unique_ptr<StoredTeam>> teams;
  auto& team = teams[people];
  if (team) return *team;
  team = std::make_unique<StoredTeam>();
  team->file = team->folder.path / "tidemarrow.db";
  auto opened = db::DbState::open(team->file);
  must(opened.ok() ? Status() : Status(opened.error()), "open");
  auto held = (*opened)->lock();
  must(db::create_current_schema(held.conn()), "schema");
  bench::store_generated_team(held.conn(), people);
  must(held->execute_batch("UPDATE assignees SET asana_gid = 'user-' || id"), "link people");
  must(held->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
  return *team;
}

struct WorkingCopy {
  TempFolder folder;
  std::shared_ptr<db::DbState> state;
};

std::unique_ptr<WorkingCopy> copy_of(const StoredTeam& team) {
  auto copy = std::make_unique<WorkingCopy>();
  const auto file = copy->folder.path / "tidemarrow.db";
  std::filesystem::copy_file(team.file, file);
  auto opened = db::DbState::open(file);
  must(opened.ok() ? Status() : Status(opened.error()), "open copy");
  copy->state = *opened;
  return copy;
}

std::int64_t zoned_now() { return zoned_ms_at_utc(*TeamCalendar::defaults(), system_utc_now()).ms(); }

// Task k of a person is due at the end of working day k / 4 from tomorrow.
std::vector<ImportedPerson> fetched_people(int people, std::int64_t now_ms) {
  std::vector<ImportedPerson> out;
  out.reserve(people);
  for (int p = 0; p < people; ++p) {
    ImportedPerson person;
    person.gid = "user-assignee-" + std::to_string(p);
    person.name = "Person " + std::to_string(p);
    for (int k = 0; k < kTasksPerPerson; ++k) {
      ImportedTask t;
      t.gid = "task-" + std::to_string(p) + "-" + std::to_string(k);
      t.title = "Asana task " + std::to_string(k);
      t.description = "<p>Notes of the task.</p><p><a href=\"https://app.example/0/0/" + t.gid + "\">Asana</a></p>";
      t.path = "Project " + std::to_string(k % 7);
      const std::int64_t due_day = day_start_of(now_ms) + (1 + k / 4) * kDayMs;
      t.due = format_iso_ms(due_day).substr(0, 10);
      t.deadline_ms = ZonedMs(due_day + kDayMs);
      t.modified_at = "2026-01-05T09:00:00.000Z";
      person.open_gids.push_back(t.gid);
      person.tasks.push_back(std::move(t));
    }
    out.push_back(std::move(person));
  }
  return out;
}

db::ImportWindow window_at(std::int64_t now_ms) {
  return {ZonedMs(now_ms), ZonedMs(day_start_of(now_ms) + 8 * kDayMs), false};
}

void apply(db::DbState& state, int people, std::int64_t now_ms) {
  auto applied =
      db::apply_asana_import(state, fetched_people(people, now_ms), window_at(now_ms), db::SlotActor{}, db::Clocks{});
  must(applied.ok() ? Status() : Status(applied.error()), "apply import");
  benchmark::DoNotOptimize(applied->timeline);
}

void BM_FirstImport(benchmark::State& state) {
  const int people = static_cast<int>(state.range(0));
  StoredTeam& team = stored_team(people);
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = copy_of(team);
    const std::int64_t now = zoned_now();
    state.ResumeTiming();
    apply(*copy->state, people, now);
    state.PauseTiming();
    copy.reset();
    state.ResumeTiming();
  }
  state.counters["tasks"] = people * kTasksPerPerson;
}

void BM_Reimport(benchmark::State& state) {
  const int people = static_cast<int>(state.range(0));
  auto copy = copy_of(stored_team(people));
  const std::int64_t now = zoned_now();
  apply(*copy->state, people, now);
  for (auto _ : state) apply(*copy->state, people, now);
  state.counters["tasks"] = people * kTasksPerPerson;
}

BENCHMARK(BM_FirstImport)->Arg(25)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reimport)->Arg(25)->Arg(50)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemarrow
