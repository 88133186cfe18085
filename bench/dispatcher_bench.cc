// Commands through the dispatcher, as a client calls them: the setup step
// over a data folder holding a generated team, then commands with JSON
// arguments in and the snapshot's JSON text out. At 53 and 200 people, so a
// cost that grows faster than the team shows.
//
// BM_DispatchRatios measures, in one run and beside the floor (see
// snapshot_floor.hh), each command twice: answered afresh (keeping off: every
// call lays out and writes the whole team) and answered from the timeline
// kept between calls. A kept `get_timeline` follows a call that settled the
// kept state, so nothing has changed; each kept write changes one row, and
// the read right after it is measured too (it lays out again whatever the
// write left unsettled).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "base/system_clock.hh"
#include "app/dispatch/arguments.hh"
#include "app/setup.hh"
#include "generated_team.hh"
#include "readmodel/db_state.hh"
#include "snapshot_floor.hh"
#include "store/schema/schema_tables.hh"
#include "store/slot_queries.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {
namespace {

using bench::must;

struct App {
  bench::TempFolder folder;
  std::unique_ptr<AppCore> core;
  std::string moved_slot;
  std::string edited_slot;
  std::string mover;
  std::int64_t slot_start = 0;
  bool forward = true;
  int edits = 0;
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
    // A task a week ahead: moving it to the next hour and back is always
    // allowed. A task of another row has its title edited.
    const ZonedMs week_ahead = day_start_of(zoned_ms_at_utc(*TeamCalendar::defaults(), system_utc_now())) + 7 * kOneDay;
    for (const Slot& s : *slots) {
      if (!s.is_offline() && s.start_at >= week_ahead) {
        app->moved_slot = s.id;
        app->slot_start = s.start_at.ms();
        break;
      }
    }
    auto others = db::slots_of_row(held.conn(), "row-bench-person-1");
    must(others.ok() ? Status() : Status(others.error()), "slots");
    for (const Slot& s : *others) {
      if (!s.is_offline() && s.start_at >= week_ahead) {
        app->edited_slot = s.id;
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
  dispatch::Context ctx = app.core->local_context();
  ctx.session.person = app.mover;
  // As the command service takes them: a large answer shared, not copied.
  ctx.takes_shared_answers = true;
  return app.core->dispatcher().call_and_wait(name, std::move(parsed), std::move(ctx));
}

std::size_t must_call(App& app, std::string_view name, const std::string& args) {
  dispatch::Reply reply = call(app, name, args);
  must(reply.ok() ? Status() : Status(reply.error()), std::string(name).c_str());
  return reply->size();
}

std::string move_args(App& app) {
  const std::int64_t start = app.slot_start + (app.forward ? kHourMs : 0);
  app.forward = !app.forward;
  return R"({"slotId":")" + app.moved_slot + R"(","toAssigneeId":")" + app.mover + R"(","startAt":")" +
         format_iso_ms(start) + R"("})";
}

std::string update_args(App& app) {
  return R"({"slotId":")" + app.edited_slot + R"(","patch":{"title":"Edited )" + std::to_string(++app.edits) +
         R"("}})";
}

std::string create_args(App& app) {
  return R"({"assigneeId":")" + app.mover + R"(","partial":{"title":"Bench new slot","durationMs":3600000}})";
}

// Removes the slots create_slot made, so that the team stays the same size.
void remove_created(App& app) {
  std::vector<std::string> ids;
  {
    auto held = app.core->db().lock();
    auto stmt = held->prepare("SELECT id FROM slots WHERE title = 'Bench new slot'");
    must(stmt.ok() ? Status() : Status(stmt.error()), "created");
    while (*stmt->step()) ids.push_back(*stmt->text(0));
  }
  for (const std::string& id : ids) must_call(app, "delete_slot", R"({"slotId":")" + id + R"("})");
}

void BM_DispatchGetTimeline(benchmark::State& state) {
  App& app = app_of(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) bytes = must_call(app, "get_timeline", "{}");
  state.counters["json_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_DispatchMoveSlot(benchmark::State& state) {
  App& app = app_of(static_cast<int>(state.range(0)));
  for (auto _ : state) must_call(app, "move_slot", move_args(app));
}

// Each figure is the fastest of its runs, so that a shared, noisy machine
// weighs on all of them alike.
void BM_DispatchRatios(benchmark::State& state) {
  App& app = app_of(static_cast<int>(state.range(0)));
  db::DbState& db = app.core->db();
  bench::SnapshotFloor floor(db);
  using Clock = std::chrono::steady_clock;
  enum Figure {
    kFloor,
    kGetFresh,
    kUpdateFresh,
    kMoveFresh,
    kCreateFresh,
    kGet,
    kUpdate,
    kGetAfterUpdate,
    kMove,
    kGetAfterMove,
    kCreate,
    kGetAfterCreate,
    kCount
  };
  static constexpr const char* kNames[kCount] = {"floor_ms",
                                                 "get_timeline_fresh",
                                                 "update_slot_fresh",
                                                 "move_slot_fresh",
                                                 "create_slot_fresh",
                                                 "get_timeline_kept",
                                                 "update_slot_kept",
                                                 "get_after_update_kept",
                                                 "move_slot_kept",
                                                 "get_after_move_kept",
                                                 "create_slot_kept",
                                                 "get_after_create_kept"};
  double best[kCount];
  std::fill(std::begin(best), std::end(best), 1e18);
  const auto timed = [&](Figure f, auto&& run) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(run());
    best[f] = std::min(best[f], std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  };
  for (auto _ : state) {
    timed(kFloor, [&] { return floor.json().size(); });

    db.keep_timeline(false);
    timed(kGetFresh, [&] { return must_call(app, "get_timeline", "{}"); });
    timed(kUpdateFresh, [&] { return must_call(app, "update_slot", update_args(app)); });
    timed(kMoveFresh, [&] { return must_call(app, "move_slot", move_args(app)); });
    timed(kCreateFresh, [&] { return must_call(app, "create_slot", create_args(app)); });
    remove_created(app);

    // Each kept figure starts from a settled kept state: a re-lay that
    // stored a moved row is looked at again by the next one.
    db.keep_timeline(true);
    const auto settle = [&] {
      for (int i = 0; i < 3; ++i) must_call(app, "get_timeline", "{}");
    };
    settle();
    timed(kGet, [&] { return must_call(app, "get_timeline", "{}"); });
    const auto get = [&] { return must_call(app, "get_timeline", "{}"); };
    timed(kUpdate, [&] { return must_call(app, "update_slot", update_args(app)); });
    timed(kGetAfterUpdate, get);
    settle();
    timed(kMove, [&] { return must_call(app, "move_slot", move_args(app)); });
    timed(kGetAfterMove, get);
    settle();
    timed(kCreate, [&] { return must_call(app, "create_slot", create_args(app)); });
    timed(kGetAfterCreate, get);
    remove_created(app);
    settle();
  }
  state.counters[kNames[kFloor]] = best[kFloor];
  for (int f = kGetFresh; f < kCount; ++f) state.counters[std::string(kNames[f]) + "_x_floor"] = best[f] / best[kFloor];
}

// One kept write of each kind and the read after it, each from a settled
// state, for counting instructions rather than timing: under
//   valgrind --tool=callgrind --toggle-collect='*counted_call*'
//       build/tidemarrow_bench --benchmark_filter=DispatchCountedWrites/53
// (one command line)
// only these calls are counted (the team's making and the settling are not).
[[gnu::noinline]] std::size_t counted_call(App& app, std::string_view name, const std::string& args) {
  return must_call(app, name, args);
}

void BM_DispatchCountedWrites(benchmark::State& state) {
  App& app = app_of(static_cast<int>(state.range(0)));
  app.core->db().keep_timeline(true);
  const auto settle = [&] {
    for (int i = 0; i < 3; ++i) must_call(app, "get_timeline", "{}");
  };
  for (auto _ : state) {
    settle();
    counted_call(app, "update_slot", update_args(app));
    counted_call(app, "get_timeline", "{}");
    settle();
    counted_call(app, "move_slot", move_args(app));
    counted_call(app, "get_timeline", "{}");
    settle();
    counted_call(app, "create_slot", create_args(app));
    counted_call(app, "get_timeline", "{}");
    remove_created(app);
  }
}

BENCHMARK(BM_DispatchGetTimeline)->Arg(53)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatchMoveSlot)->Arg(53)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatchRatios)->Arg(53)->Arg(200)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatchCountedWrites)->Arg(53)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemarrow
