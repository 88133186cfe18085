// What a one-row write costs our page over HTTP, and how much of the team
// its reply carries, on generated teams of 53, 200, 500 and 1,000 people
// (the three seeded people and 50, 197, 497 or 997 generated ones, 90
// working days each), beside the floor (one SELECT of the snapshot's slots
// and writing the same JSON) in one run:
// - `update_slot`, `move_slot` and `create_slot` on one row, plain and
//   gzip, as any client sends them (whole snapshots), and as our page does:
//   naming the snapshot version it holds (`x-timeline-since`, the version
//   of the reply before), so that the reply may carry only what changed;
// - the whole snapshots also as zstd, which the page's browser accepts
//   (Chromium sends "gzip, deflate, br, zstd") and the service prefers;
// - each reply's bytes (as sent: compressed when asked) as a share of the
//   whole snapshot's plain JSON.
// The viewer is a general admin, so a whole answer carries the whole team.
// Each step runs in turn within each iteration; the ratios use each one's
// fastest run.

#include <benchmark/benchmark.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "base/system_clock.hh"
#include "base/time_text.hh"
#include "app/setup.hh"
#include "generated_team.hh"
#include "served_team.hh"
#include "loopback_client.hh"
#include "readmodel/db_state.hh"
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

constexpr const char* kPassword = "bench-wire-password";
constexpr std::string_view kCreatedTitle = "Bench wire slot";

// The version a reply's envelope names ({"ok":…,"version":V…}), read
// from its last bytes (a compressed body is inflated first); "" for none.
std::string version_of_reply(std::string_view body, std::string_view encoding) {
  std::string inflated;
  if (encoding == "gzip") {
    z_stream z{};
    inflateInit2(&z, 16 + MAX_WBITS);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = static_cast<uInt>(body.size());
    char chunk[1 << 16];
    int rc = Z_OK;
    while (rc == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof chunk;
      rc = inflate(&z, Z_NO_FLUSH);
      inflated.append(chunk, sizeof chunk - z.avail_out);
    }
    inflateEnd(&z);
    body = inflated;
  }
  const std::size_t at = body.rfind(",\"version\":\"");
  if (at == std::string_view::npos) return "";
  const std::size_t begin = at + 12;
  return std::string(body.substr(begin, body.find('"', begin) - begin));
}

// One command over HTTP, naming `held` as the version the caller holds
// when it is set (as our page does); answers the reply's bytes as they
// came, and the time the call took, and keeps the version the reply names
// in `held`.
std::pair<std::size_t, double> http_call(bench::LoopbackClient& client, const ServedTeam& team, const std::string& name,
                                         const std::string& args, const char* accept, std::string* held) {
  bench::LoopbackClient::Headers headers = {{"Authorization", "Bearer " + team.token}, {"Accept-Encoding", accept}};
  if (held != nullptr) headers.emplace_back("x-timeline-since", held->empty() ? "-" : *held);
  const auto t0 = std::chrono::steady_clock::now();
  auto r = client.post("/api/invoke/" + name, headers, args);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!r || r->status != 200) must(make_error(name + " over HTTP failed"), "http");
  if (held != nullptr) *held = version_of_reply(r->body, r->content_encoding);
  return {r->body.size(), ms};
}

void BM_WireRatios(benchmark::State& state) {
  std::unique_ptr<ServedTeam> owned = bench::serve_generated_team(static_cast<int>(state.range(0)), kPassword);
  ServedTeam& team = *owned;
  bench::SnapshotFloor floor(team.core->db());
  bench::LoopbackClient client(team.service->port());

  using Clock = std::chrono::steady_clock;
  // Whole (as any client) and with the held version (as our page), each
  // plain and gzip.
  enum Way { kWholePlain, kWholeGzip, kWholeZstd, kSincePlain, kSinceGzip, kWays };
  enum Command { kUpdate, kMove, kCreate, kCommands };
  static constexpr const char* kWayNames[kWays] = {"whole", "whole_gzip", "whole_zstd", "since", "since_gzip"};
  static constexpr const char* kCommandNames[kCommands] = {"update_slot", "move_slot", "create_slot"};
  double best_floor = 1e18;
  double best[kCommands][kWays];
  std::size_t bytes[kCommands][kWays] = {};
  for (auto& row : best) std::fill(row, row + kWays, 1e18);
  std::size_t json_bytes = 0;
  std::string held;
  int k = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    json_bytes = floor.json().size();
    best_floor = std::min(best_floor, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    for (int way = 0; way < kWays; ++way) {
      const bool since = way == kSincePlain || way == kSinceGzip;
      const char* accept = way == kWholeGzip || way == kSinceGzip ? "gzip" : way == kWholeZstd ? "zstd" : "identity";
      // The page holds the answer of the call before; a read gives it one.
      if (since) http_call(client, team, "get_timeline", "{}", accept, &held);
      for (int command = 0; command < kCommands; ++command) {
        std::string args = command == kUpdate ? rename_args(team, ++k) : command == kMove ? move_args(team) : create_args(kCreatedTitle);
        const auto [n, ms] = http_call(client, team, kCommandNames[command], args, accept, since ? &held : nullptr);
        best[command][way] = std::min(best[command][way], ms);
        bytes[command][way] = n;
      }
      remove_created(team, kCreatedTitle);
      dispatch_call(team, "get_timeline", "{}");
    }
  }
  state.counters["floor_ms"] = best_floor;
  state.counters["json_MB"] = static_cast<double>(json_bytes) / 1e6;
  for (int command = 0; command < kCommands; ++command) {
    for (int way = 0; way < kWays; ++way) {
      const std::string name = std::string(kCommandNames[command]) + "_" + kWayNames[way];
      state.counters[name + "_x_floor"] = best[command][way] / best_floor;
      state.counters[name + "_bytes_pct"] = 100.0 * static_cast<double>(bytes[command][way]) / static_cast<double>(json_bytes);
    }
  }
}

// Generated people (three seeded ones come on top).
BENCHMARK(BM_WireRatios)->Arg(50)->Arg(197)->Arg(497)->Arg(997)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemarrow::server
