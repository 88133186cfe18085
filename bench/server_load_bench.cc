// The command service under concurrent clients on loopback: each client
// signs in as its own person, then sends a bounded run of calls, one write
// (a counter) for every three reads (who am I). Reported: the latency p50
// and p99 of one call on an open connection, their ratio, the calls that failed or answered the
// wrong viewer, and the writes lost. The commands are stand-ins that do no
// work, so this measures the transport: HTTP, sessions, claims, dispatch.
// server_core_load_bench.cc puts the real command core behind it.

#include <benchmark/benchmark.h>

#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch/dispatcher.hh"
#include "latency_counters.hh"
#include "server/http_service.hh"
#include "timeline/types/edge_records.hh"

namespace tidemarrow::server {
namespace {

namespace fs = std::filesystem;
using namespace tidemarrow::dispatch;

struct WriteCounter {
  std::int64_t value = 0;  // written only by a synchronous command: one at a time
};

void register_load_commands(Registry& r) {
  r.add(command("auth_login", Mode::Sync, Right::Anyone, required<std::string>("login"),
                required<std::string>("password"))
            .signs_in()
            .body([](const Context&, std::string login, std::string) -> Result<SessionUser> {
              return SessionUser{login, login, "person-" + login, "", false};
            }));
  r.add(command("whoami", Mode::Sync, Right::SignedIn)
            .body([](const Context& ctx) -> Result<std::string> { return std::string(ctx.session.person_id()); }));
  r.add(command("increment", Mode::Sync, Right::SignedIn, state<WriteCounter>("counter"))
            .body([](const Context&, WriteCounter& c) -> Result<std::int64_t> { return ++c.value; }));
}

void BM_CommandServiceLoad(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  const int calls_per_client = static_cast<int>(state.range(1));

  char folder_template[] = "/tmp/tidemarrow-bench-XXXXXX";
  const fs::path folder = ::mkdtemp(folder_template);
  Registry registry;
  register_load_commands(registry);
  ManagedStates states;
  auto counter = std::make_shared<WriteCounter>();
  states.manage(counter);
  Dispatcher dispatcher(registry, states);

  ServiceBackend backend;
  backend.dispatcher = &dispatcher;
  backend.person_of_login = [](std::string_view login) -> Result<std::optional<std::string>> {
    return std::optional<std::string>("person-" + std::string(login));
  };
  backend.clock = [] { return ZonedMs(0); };
  ServeOptions options;
  options.port = 0;
  options.data_dir = (folder / "data").string();
  // The default settings: every client comes from 127.0.0.1 here, as
  // through a proxy or an office NAT, and nothing is raised for that.
  Result<std::unique_ptr<HttpService>> service = HttpService::start(options, backend);
  if (!service.ok()) {
    state.SkipWithError(service.error_text().c_str());
    fs::remove_all(folder);
    return;
  }
  const int port = service.value()->port();

  std::vector<std::string> tokens;
  for (int i = 0; i < clients; ++i) {
    httplib::Client c("127.0.0.1", port);
    const std::string body = R"({"login":"user)" + std::to_string(i) + R"(","password":"x"})";
    auto r = c.Post("/api/invoke/auth_login", body, "application/json");
    tokens.push_back(r ? r->get_header_value("x-session-token") : "");
  }

  std::atomic<int> failures{0};
  std::int64_t writes_sent = 0;
  std::vector<std::int64_t> latencies_us;
  for (auto _ : state) {
    std::vector<std::vector<std::int64_t>> per_client(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
      threads.emplace_back([&, i] {
        httplib::Client c("127.0.0.1", port);
        c.set_keep_alive(true);
        c.set_tcp_nodelay(true);
        c.set_read_timeout(10, 0);
        const httplib::Headers auth = {{"Authorization", "Bearer " + tokens[static_cast<std::size_t>(i)]}};
        const std::string me = "{\"ok\":\"person-user" + std::to_string(i) + "\"}";
        for (int k = 0; k < calls_per_client; ++k) {
          const bool write = k % 4 == 3;
          const auto started = std::chrono::steady_clock::now();
          auto r = c.Post(write ? "/api/invoke/increment" : "/api/invoke/whoami", auth, "{}", "application/json");
          const auto took = std::chrono::steady_clock::now() - started;
          // The first call of a client also opens its connection.
          if (k > 0) {
            per_client[static_cast<std::size_t>(i)].push_back(
                std::chrono::duration_cast<std::chrono::microseconds>(took).count());
          }
          const bool good = r && r->status == 200 && (write ? r->body.starts_with("{\"ok\":") : r->body == me);
          if (!good) ++failures;
        }
      });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < clients; ++i) {
      auto& list = per_client[static_cast<std::size_t>(i)];
      latencies_us.insert(latencies_us.end(), list.begin(), list.end());
    }
    writes_sent += static_cast<std::int64_t>(clients) * (calls_per_client / 4);
  }
  service.value()->stop();

  bench::report_latencies(state, latencies_us);
  state.counters["failed_calls"] = failures.load();
  state.counters["lost_writes"] = static_cast<double>(writes_sent - counter->value);
  fs::remove_all(folder);
}

BENCHMARK(BM_CommandServiceLoad)
    ->Args({8, 50})
    ->Args({32, 50})
    ->Args({64, 200})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemarrow::server
