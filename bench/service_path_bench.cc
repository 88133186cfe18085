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
#include "served_team.hh"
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

using bench::create_args;
using bench::dispatch_call;
using bench::move_args;
using bench::must;
using bench::must_value;
using bench::rename_args;
using bench::ServedTeam;
using nlohmann::json;

constexpr const char* kPassword = "bench-service-password";
constexpr std::string_view kCreatedTitle = "Bench service slot";

ServedTeam& served_team(int people) {
  static std::map<int, std::unique_ptr<ServedTeam>> teams;
  std::unique_ptr<ServedTeam>& team = teams[people];
  if (!team) team = bench::serve_generated_team(people, kPassword);
  return *team;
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
      reply_text = dispatch_call(team, "get_timeline", "{}").text;
      return reply_text.size();
    });
    json_bytes = reply_text.size();
    timed(kHttpTimeline, [&] { return http_call(client, team, "get_timeline", "{}", "identity"); });
    timed(kHttpTimelineAgain, [&] { return http_call(client, team, "get_timeline", "{}", "identity"); });
    timed(kLibraryHttpTimeline, [&] { return library_http_call(library_client, team, "get_timeline", "{}", "identity"); });
    timed(kHttpTimelineGzip, [&] { return http_gzip_bytes = http_call(client, team, "get_timeline", "{}", "gzip"); });
    timed(kHttpTimelineGzipAgain, [&] { return http_call(client, team, "get_timeline", "{}", "gzip"); });
    timed(kHttpTimelineZstd, [&] { return http_call(client, team, "get_timeline", "{}", "zstd"); });
    timed(kDispatchUpdate, [&] { return dispatch_call(team, "update_slot", rename_args(team, ++k)).text.size(); });
    timed(kHttpUpdate, [&] { return http_call(client, team, "update_slot", rename_args(team, ++k), "identity"); });
    timed(kHttpMove, [&] { return http_call(client, team, "move_slot", move_args(team), "identity"); });
    timed(kHttpCreate, [&] { return http_call(client, team, "create_slot", create_args(kCreatedTitle), "identity"); });
    remove_created(team, kCreatedTitle);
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
