// What the command service adds on top of the dispatcher, on the generated
// team (the three seeded people and 50 generated ones, 90 working days
// each), all in one run beside the floor (one SELECT of the snapshot's
// slots and writing the same JSON):
// - `get_timeline` and a one-row `update_slot` through the dispatcher, and
//   over HTTP on loopback on an open connection, plain and compressed (the
//   client reads the compressed bytes as they come, without decoding);
// - compressing the snapshot's reply with gzip and zstd, and their sizes.
// The viewer is a general admin, so every answer carries the whole team.
// Each step runs in turn within each iteration, so that a shared, noisy
// machine weighs on all of them alike; the ratios use each one's fastest
// run.

#include <benchmark/benchmark.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/setup.hh"
#include "generated_team.hh"
#include "server/core_backend.hh"
#include "server/http_service.hh"
#include "server/reply_encoding.hh"
#include "snapshot_floor.hh"
#include "timeline/db/db_state.hh"
#include "timeline/db/schema_tables.hh"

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
};

ServedTeam& served_team() {
  static std::unique_ptr<ServedTeam> team;
  if (team) return *team;
  team = std::make_unique<ServedTeam>();
  {
    auto opened = must_value(db::DbState::open(team->folder.path / std::string(kDatabaseFileName)), "open");
    db::DbState::Lock held = opened->lock();
    must(db::create_current_schema(held.conn()), "schema");
    bench::store_generated_team(held.conn(), 50, "bench-person-");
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
  ctx.transport = dispatch::Transport::Service;
  ctx.clock = team.core->clock();
  dispatch::Reply reply = team.core->dispatcher().call_and_wait(name, dispatch::Arguments::from_text(args), std::move(ctx));
  must(reply.ok() ? Status() : Status(reply.error()), std::string(name).c_str());
  return reply;
}

// One command over HTTP; answers the reply's bytes as they came.
std::size_t http_call(httplib::Client& client, const ServedTeam& team, const std::string& name,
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

void BM_ServicePathRatios(benchmark::State& state) {
  ServedTeam& team = served_team();
  bench::SnapshotFloor floor(team.core->db());
  httplib::Client client("127.0.0.1", team.service->port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_decompress(false);
  client.set_read_timeout(120, 0);

  using Clock = std::chrono::steady_clock;
  enum Step {
    kFloor,
    kDispatchTimeline,
    kHttpTimeline,
    kHttpTimelineGzip,
    kHttpTimelineZstd,
    kDispatchUpdate,
    kHttpUpdate,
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
    timed(kHttpTimelineGzip, [&] { return http_gzip_bytes = http_call(client, team, "get_timeline", "{}", "gzip"); });
    timed(kHttpTimelineZstd, [&] { return http_call(client, team, "get_timeline", "{}", "zstd"); });
    timed(kDispatchUpdate, [&] { return dispatch_call(team, "update_slot", rename_args(team, ++k))->text.size(); });
    timed(kHttpUpdate, [&] { return http_call(client, team, "update_slot", rename_args(team, ++k), "identity"); });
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
  state.counters["http_get_timeline_gzip_x_floor"] = best[kHttpTimelineGzip] / f;
  state.counters["http_get_timeline_zstd_x_floor"] = best[kHttpTimelineZstd] / f;
  state.counters["dispatch_update_slot_x_floor"] = best[kDispatchUpdate] / f;
  state.counters["http_update_slot_x_floor"] = best[kHttpUpdate] / f;
  state.counters["gzip_x_floor"] = best[kGzip] / f;
  state.counters["zstd_x_floor"] = best[kZstd] / f;
  state.counters["gzip_size_ratio"] = static_cast<double>(gzip_bytes) / static_cast<double>(json_bytes);
  state.counters["zstd_size_ratio"] = static_cast<double>(zstd_bytes) / static_cast<double>(json_bytes);
  state.counters["http_gzip_size_ratio"] = static_cast<double>(http_gzip_bytes) / static_cast<double>(json_bytes);
}

BENCHMARK(BM_ServicePathRatios)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemarrow::server
