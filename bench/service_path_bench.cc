// What the command service adds on top of the dispatcher, on the generated
// team (the three seeded people and 50 or 200 generated ones, 90 working
// days each), all in one run beside the floor (one SELECT of the snapshot's
// slots and writing the same JSON):
// - `get_timeline` and a one-row `update_slot` through the dispatcher, and
//   over HTTP on loopback on an open connection, plain and compressed (the
//   client reads the compressed bytes as they come, without decoding, in
//   large reads into a buffer it keeps: `loopback_client.hh`); the plain
//   `get_timeline` also through the library's own client, which reads
//   4 KiB at a time into a new string per reply; each of the plain and
//   gzip reads once more with nothing changed (`_again`: the text, and its
//   compressed form, are then the ones the first read left);
// - one-row `move_slot` and `create_slot` over HTTP (the created slot is
//   deleted again outside the timing, so the team keeps its size);
// - compressing the snapshot's reply with gzip and zstd, and their sizes.
// The viewer is a general admin, so every answer carries the whole team.
// Each step runs in turn within each iteration, so that a shared, noisy
// machine weighs on all of them alike; the ratios use each one's fastest
// run.

#include <benchmark/benchmark.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "base/system_clock.hh"
#include "base/time_text.hh"
#include "app/setup.hh"
#include "generated_team.hh"
#include "loopback_client.hh"
#include "readmodel/db_state.hh"
#include "server/answers/reply_encoding.hh"
#include "server/http_service.hh"
#include "server/serve/core_backend.hh"
#include "snapshot_floor.hh"
#include "store/schema/schema_tables.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::server {
namespace {

using bench::must;
using nlohmann::json;

constexpr const char* kPassword = "bench-service-password";
constexpr const char* kViewer = "assignee-1";  // the seeded Ana
constexpr const char* kViewerLogin = "Ana";

template <class T>
T must_value(Result<T> result, const char* what) {
  must(result.ok() ? Status() : Status(result.error()), what);
  return std::move(result).value();
}

struct ServedTeam {
  bench::TempFolder folder;
  std::unique_ptr<AppCore> core;
  std::unique_ptr<HttpService> service;
  std::string token;
  std::string task_id;  // a task of a generated person, a week ahead
  std::string moved_id;  // another one, moved an hour on and back in turn
  std::int64_t moved_start = 0;
  bool forward = true;
};

constexpr std::string_view kCreatedTitle = "Bench service slot";

ServedTeam& served_team(int people) {
  static std::map<int, std::unique_ptr<ServedTeam>> teams;
  std::unique_ptr<ServedTeam>& team = teams[people];
  if (team) return *team;
  team = std::make_unique<ServedTeam>();
  {
    auto opened = must_value(db::DbState::open(team->folder.path / std::string(kDatabaseFileName)), "open");
    db::DbState::Lock held = opened->lock();
    must(db::create_current_schema(held.conn()), "schema");
    bench::store_generated_team(held.conn(), people, "bench-person-");
  }
  std::ostringstream notices;
  SetupOptions setup;
  setup.data_dir = team->folder.path;
  setup.initial_password = kPassword;
  setup.hourly_backup = BackupThread::None;
  setup.err = &notices;
  team->core = must_value(setup_app(setup), "setup");
  {
    db::DbState::Lock held = team->core->db().lock();
    must(held->execute("UPDATE assignees SET general_admin = 1 WHERE id = ?1", std::string(kViewer)), "admin");
    auto task = held->query_optional(
        "SELECT id FROM slots WHERE assignee_id = 'bench-person-7' AND status = 'pending' AND title <> 'Offline'"
        " ORDER BY start_at DESC LIMIT 1",
        [](const db::Statement& row) { return row.text(0); });
    team->task_id = must_value(std::move(task), "task").value_or("");
    // A task a week ahead: moving it an hour on and back is always allowed.
    const std::string week_ahead =
        time_text(day_start_of(zoned_ms_at_utc(*TeamCalendar::defaults(), system_utc_now())) + 7 * kOneDay);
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
    must(held->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
  }
  ServeOptions options;
  options.port = 0;
  options.data_dir = team->folder.path.string();
  team->service = must_value(HttpService::start(options, backend_over(*team->core)), "service");

  httplib::Client c("127.0.0.1", team->service->port());
  auto r = c.Post("/api/invoke/auth_login", json{{"login", kViewerLogin}, {"password", kPassword}}.dump(),
                  "application/json");
  must(r && r->status == 200 ? Status() : Status(make_error("sign-in failed")), "sign-in");
  team->token = r->get_header_value("x-session-token");
  must(team->token.empty() ? Status(make_error("no token")) : Status(), "sign-in");
  return *team;
}

dispatch::Reply dispatch_call(ServedTeam& team, std::string_view name, const std::string& args) {
  dispatch::Context ctx;
  ctx.session = dispatch::Session::service_token(kViewer);
  ctx.clock = team.core->clock();
  dispatch::Reply reply = team.core->dispatcher().call_and_wait(name, dispatch::Arguments::from_text(args), std::move(ctx));
  must(reply.ok() ? Status() : Status(reply.error()), std::string(name).c_str());
  return reply;
}

// One command over HTTP; answers the reply's bytes as they came.
std::size_t http_call(bench::LoopbackClient& client, const ServedTeam& team, const std::string& name,
                      const std::string& args, const char* accept) {
  const bench::LoopbackClient::Headers headers = {{"Authorization", "Bearer " + team.token},
                                                  {"Accept-Encoding", accept}};
  auto r = client.post("/api/invoke/" + name, headers, args);
  if (!r || r->status != 200) {
    must(make_error(name + " over HTTP failed"), "http");
  }
  return r->body.size();
}

// The same through the library's client.
std::size_t library_http_call(httplib::Client& client, const ServedTeam& team, const std::string& name,
                              const std::string& args, const char* accept) {
  const httplib::Headers headers = {{"Authorization", "Bearer " + team.token}, {"Accept-Encoding", accept}};
  auto r = client.Post(("/api/invoke/" + name).c_str(), headers, args, "application/json");
  if (!r || r->status != 200) {
    must(make_error(name + " over HTTP failed"), "http");
  }
  return r->body.size();
}

std::string rename_args(const ServedTeam& team, int k) {
  return json{{"slotId", team.task_id}, {"patch", {{"title", "renamed " + std::to_string(k)}}}}.dump();
}

std::string move_args(ServedTeam& team) {
  const std::int64_t start = team.moved_start + (team.forward ? kHourMs : 0);
  team.forward = !team.forward;
  return json{{"slotId", team.moved_id}, {"toAssigneeId", "bench-person-3"}, {"startAt", format_iso_ms(start)}}.dump();
}

std::string create_args() {
  return json{{"assigneeId", "bench-person-5"},
              {"partial", {{"title", std::string(kCreatedTitle)}, {"durationMs", 3'600'000}}}}
      .dump();
}

// Deletes what create_slot made, so that the team keeps its size.
void remove_created(ServedTeam& team) {
  std::vector<std::string> ids;
  {
    db::DbState::Lock held = team.core->db().lock();
    auto stmt = must_value(held->prepare("SELECT id FROM slots WHERE title = ?1"), "created");
    must(stmt.bind_all(std::string(kCreatedTitle)), "created");
    while (must_value(stmt.step(), "created")) ids.push_back(must_value(stmt.text(0), "created"));
  }
  for (const std::string& id : ids) dispatch_call(team, "delete_slot", json{{"slotId", id}}.dump());
}

void BM_ServicePathRatios(benchmark::State& state) {
  ServedTeam& team = served_team(static_cast<int>(state.range(0)));
  bench::SnapshotFloor floor(team.core->db());
  bench::LoopbackClient client(team.service->port());
  httplib::Client library_client("127.0.0.1", team.service->port());
  library_client.set_keep_alive(true);
  library_client.set_tcp_nodelay(true);
  library_client.set_decompress(false);
  library_client.set_read_timeout(120, 0);

  using Clock = std::chrono::steady_clock;
  enum Step {
    kFloor,
    kDispatchTimeline,
    kHttpTimeline,
    kHttpTimelineAgain,
    kLibraryHttpTimeline,
    kHttpTimelineGzip,
    kHttpTimelineGzipAgain,
    kHttpTimelineZstd,
    kDispatchUpdate,
    kHttpUpdate,
    kHttpMove,
    kHttpCreate,
    kGzip,
    kZstd,
    kSteps
  };
  double best[kSteps];
  std::fill(best, best + kSteps, 1e18);
  const auto timed = [&](Step step, auto&& run) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(run());
    best[step] = std::min(best[step], std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  };
  std::size_t json_bytes = 0;
  std::size_t gzip_bytes = 0;
  std::size_t zstd_bytes = 0;
  std::size_t http_gzip_bytes = 0;
  int k = 0;
  for (auto _ : state) {
    timed(kFloor, [&] { return floor.json().size(); });
    std::string reply_text;
    timed(kDispatchTimeline, [&] {
      reply_text = dispatch_call(team, "get_timeline", "{}")->text;
      return reply_text.size();
    });
    json_bytes = reply_text.size();
    timed(kHttpTimeline, [&] { return http_call(client, team, "get_timeline", "{}", "identity"); });
    timed(kHttpTimelineAgain, [&] { return http_call(client, team, "get_timeline", "{}", "identity"); });
    timed(kLibraryHttpTimeline, [&] { return library_http_call(library_client, team, "get_timeline", "{}", "identity"); });
    timed(kHttpTimelineGzip, [&] { return http_gzip_bytes = http_call(client, team, "get_timeline", "{}", "gzip"); });
    timed(kHttpTimelineGzipAgain, [&] { return http_call(client, team, "get_timeline", "{}", "gzip"); });
    timed(kHttpTimelineZstd, [&] { return http_call(client, team, "get_timeline", "{}", "zstd"); });
    timed(kDispatchUpdate, [&] { return dispatch_call(team, "update_slot", rename_args(team, ++k))->text.size(); });
    timed(kHttpUpdate, [&] { return http_call(client, team, "update_slot", rename_args(team, ++k), "identity"); });
    timed(kHttpMove, [&] { return http_call(client, team, "move_slot", move_args(team), "identity"); });
    timed(kHttpCreate, [&] { return http_call(client, team, "create_slot", create_args(), "identity"); });
    remove_created(team);
    // The next get_timeline starts from a settled kept state, as the
    // first one did.
    dispatch_call(team, "get_timeline", "{}");
    timed(kGzip, [&] {
      return gzip_bytes = encode_reply(ReplyEncoding::Gzip, {"{\"ok\":", reply_text, "}"})->size();
    });
    timed(kZstd, [&] {
      return zstd_bytes = encode_reply(ReplyEncoding::Zstd, {"{\"ok\":", reply_text, "}"})->size();
    });
  }
  const double f = best[kFloor];
  state.counters["floor_ms"] = f;
  state.counters["json_MB"] = static_cast<double>(json_bytes) / 1e6;
  state.counters["dispatch_get_timeline_x_floor"] = best[kDispatchTimeline] / f;
  state.counters["http_get_timeline_x_floor"] = best[kHttpTimeline] / f;
  state.counters["http_get_timeline_again_x_floor"] = best[kHttpTimelineAgain] / f;
  state.counters["http_get_timeline_library_client_x_floor"] = best[kLibraryHttpTimeline] / f;
  state.counters["http_get_timeline_gzip_x_floor"] = best[kHttpTimelineGzip] / f;
  state.counters["http_get_timeline_gzip_again_x_floor"] = best[kHttpTimelineGzipAgain] / f;
  state.counters["http_get_timeline_zstd_x_floor"] = best[kHttpTimelineZstd] / f;
  state.counters["dispatch_update_slot_x_floor"] = best[kDispatchUpdate] / f;
  state.counters["http_update_slot_x_floor"] = best[kHttpUpdate] / f;
  state.counters["http_move_slot_x_floor"] = best[kHttpMove] / f;
  state.counters["http_create_slot_x_floor"] = best[kHttpCreate] / f;
  state.counters["gzip_x_floor"] = best[kGzip] / f;
  state.counters["zstd_x_floor"] = best[kZstd] / f;
  state.counters["gzip_size_ratio"] = static_cast<double>(gzip_bytes) / static_cast<double>(json_bytes);
  state.counters["zstd_size_ratio"] = static_cast<double>(zstd_bytes) / static_cast<double>(json_bytes);
  state.counters["http_gzip_size_ratio"] = static_cast<double>(http_gzip_bytes) / static_cast<double>(json_bytes);
}

// Generated people (three seeded ones come on top).
BENCHMARK(BM_ServicePathRatios)->Arg(50)->Arg(200)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemarrow::server
