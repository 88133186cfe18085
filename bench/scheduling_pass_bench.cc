// One full scheduling pass over generated teams: each person has a row of
// working days framed by Offline time (night, lunch, evening) with three
// tasks a day, six slots a day in all; the first days' work is done. The
// rows are laid out once first, as they are stored, so every timed pass runs
// over a stored row (what re-laying a fetched timeline does).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "timeline/math/pass/scheduling_pass.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {
namespace {

constexpr std::int64_t kMonday = 1'767'571'200'000;  // 2026-01-05T00:00:00Z
// The calendar of a fresh database.
const TeamCalendar& cal = *TeamCalendar::defaults();
constexpr std::int64_t kMin = 60'000;
constexpr std::int64_t kHour = 3'600'000;

Slot make_slot(const std::string& id, const std::string& person, std::int64_t start, std::int64_t length,
               SlotStatus status) {
  Slot s;
  s.id = id;
  s.assignee_id = person;
  s.row_id = "row-" + person;
  s.title = id;
  s.status = status;
  return place_slot(s, ZonedMs(start), Duration(length));
}

// `days` working days (weekends skipped), six slots each.
std::vector<Slot> generate_row(int person_index, int days) {
  const std::string person = "assignee-" + std::to_string(person_index);
  std::vector<Slot> row;
  row.reserve(static_cast<std::size_t>(days) * 6);
  static constexpr std::int64_t kTaskMinutes[] = {150, 120, 180, 90, 210, 120};
  int placed = 0;
  for (int d = 0; placed < days; ++d) {
    if (d % 7 >= 5) continue;
    const std::int64_t day = kMonday + d * 86'400'000LL;
    const std::string key = std::to_string(d);
    auto offline = [&](const char* kind, std::int64_t from, std::int64_t length) {
      Slot s = make_slot("delta-" + key + "-" + kind, person, day + from, length, SlotStatus::Blocked);
      s.title = "Offline";
      s.delta = kind;
      row.push_back(std::move(s));
    };
    offline("morning", 0, 9 * kHour);
    offline("lunch", 13 * kHour, kHour);
    offline("evening", 18 * kHour, 6 * kHour);
    // Early days are done; the rest is planned from each day's start and
    // left to the pass to flow and cut around lunch and nights.
    const SlotStatus status = placed < 10 ? SlotStatus::Done : SlotStatus::Pending;
    std::int64_t t = day + 9 * kHour;
    for (int k = 0; k < 3; ++k) {
      const std::int64_t length = kTaskMinutes[(person_index + placed + k) % 6] * kMin;
      row.push_back(make_slot("t" + key + "-" + std::to_string(k), person, t, length, status));
      if (status == SlotStatus::Done) t += length;
    }
    ++placed;
  }
  return row;
}

std::vector<std::vector<Slot>> stored_team(int people, int days) {
  std::vector<std::vector<Slot>> team;
  OpenHoles holes;
  for (int p = 0; p < people; ++p) team.push_back(schedule_rows(cal, holes, generate_row(p, days), {}));
  return team;
}

void report(benchmark::State& state, std::size_t slots, std::size_t rows) {
  state.counters["slots"] = static_cast<double>(slots);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["slots_per_s"] =
      benchmark::Counter(static_cast<double>(slots), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PassPerRow(benchmark::State& state) {
  OpenHoles holes;
  const std::vector<Slot> row = stored_team(1, static_cast<int>(state.range(0))).front();
  for (auto _ : state) benchmark::DoNotOptimize(schedule_rows(cal, holes, row, {}));
  // The stored row is a fixed point: a further pass must not change it.
  if (schedule_rows(cal, holes, row, {}) != row) state.SkipWithError("a second pass changed the row");
  report(state, row.size(), 1);
}

void BM_PassPerTeam(benchmark::State& state) {
  OpenHoles holes;
  const std::vector<std::vector<Slot>> team = stored_team(static_cast<int>(state.range(0)), 90);
  std::size_t slots = 0;
  for (const auto& row : team) slots += row.size();
  for (auto _ : state) {
    for (const auto& row : team) benchmark::DoNotOptimize(schedule_rows(cal, holes, row, {}));
  }
  for (const auto& row : team) {
    if (schedule_rows(cal, holes, row, {}) != row) state.SkipWithError("a second pass changed a row");
  }
  report(state, slots, team.size());
}

// Row length in working days: 90 (540 slots) and 180, to show how the cost
// of one row grows with its length.
BENCHMARK(BM_PassPerRow)->Arg(90)->Arg(180)->Unit(benchmark::kMillisecond);
// Team size in people, 90 days each: 25 and 50 (27,000 slots).
BENCHMARK(BM_PassPerTeam)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemarrow
