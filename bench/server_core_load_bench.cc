// The command service in front of the real command core, under concurrent
// clients on loopback: a generated team of 32 people in five departments,
// one account each. Every client signs in as its own person over HTTP, then
// sends a bounded run of calls, as many writes as reads, in turn:
// `get_timeline`, a slot of its own (`create_slot` on its row, or
// `delete_slot` of the one it created last), `list_updates`, and
// `update_slot` renaming one of its own tasks.
//
// Every call re-lays the whole team, so its cost follows the team's size:
// two days of slots keep the first run within seconds. The second runs on
// the generated team of the other benchmarks (50 people, 90 working days;
// the clients are 32 of them) with a few calls per client. The last two are
// a team's day in one minute: 64 clients, 200 calls each, on a 53-person
// team (more clients than people: some sign in twice, each with a task of
// its own), with the service's default connection settings, all from one
// address (an office NAT, a proxy) and spread over 16. Creating and
// deleting in turn keeps the size steady over the run.
//
// A write is lost when the answer said ok but the database does not hold
// it: a created slot must be in the reply and then found by its delete, the
// created slots left over must be exactly those created and not deleted,
// and each client's task must carry the title of its last update that
// answered ok. Reported: the latency p50 and p99 of one call on an open
// connection (their ratio too), the calls that failed and the writes lost.
// Failures and lost writes mark the run as an error; the times are only
// reported. Clients send from 127.0.0.1 up to 127.0.0.<sources>.

#include <benchmark/benchmark.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/setup.hh"
#include "auth/users_file.hh"
#include "generated_team.hh"
#include "latency_counters.hh"
#include "readmodel/db_state.hh"
#include "server/http_service.hh"
#include "server/serve/core_backend.hh"
#include "store/schema/schema_tables.hh"

namespace tidemarrow::server {
namespace {

using bench::must;
using bench::must_value;
using nlohmann::json;

constexpr const char* kPassword = "bench-load-password";
constexpr const char* kPersonPrefix = "load-person-";
constexpr std::string_view kCreatedPrefix = "created by load ";
constexpr std::string_view kUpdatedPrefix = "updated by load ";

struct LoadClient {
  std::string person_id;
  std::string login;
  std::string task_id;  // one of the person's own tasks, renamed by every update
};

// Accounts for the generated people, added beside the default ones: one
// for each person, whom several clients may share.
void add_accounts(AuthState& auth, const std::vector<LoadClient>& clients) {
  const Status added = auth.with_lock([&](const std::filesystem::path& path) -> Status {
    TRY_ASSIGN(UsersFile file, read_users_file(path));
    std::set<std::string> added_logins;
    for (const LoadClient& c : clients) {
      if (!added_logins.insert(c.login).second) continue;
      file.users.push_back(new_stored_user(c.login, c.login, c.person_id, "", kPassword));
    }
    return write_users_file(path, file);
  });
  must(added, "accounts");
}

// The person's last task (or the one `nth` before it, for the person's
// next client), days ahead of now: only its title changes.
std::string a_task_of(db::Connection& conn, const std::string& person_id, int nth) {
  auto id = conn.query_optional(
      "SELECT id FROM slots WHERE assignee_id = ?1 AND status = 'pending' AND title <> 'Offline'"
      " ORDER BY start_at DESC LIMIT 1 OFFSET ?2",
      [](const db::Statement& row) { return row.text(0); }, person_id, static_cast<std::int64_t>(nth));
  auto found = must_value(std::move(id), "task");
  must(found ? Status() : Status(make_error("no task for " + person_id)), "task");
  return *found;
}

// Distinct titles: the layout may cut a slot into pieces that share one.
std::int64_t count_created(db::Connection& conn) {
  auto n = conn.query_one("SELECT COUNT(DISTINCT title) FROM slots WHERE substr(title, 1, ?1) = ?2",
                          [](const db::Statement& row) { return row.integer(0); },
                          static_cast<std::int64_t>(kCreatedPrefix.size()), std::string(kCreatedPrefix));
  return must_value(std::move(n), "count");
}

std::string title_of(db::Connection& conn, const std::string& slot_id) {
  auto title = conn.query_optional("SELECT title FROM slots WHERE id = ?1",
                                   [](const db::Statement& row) { return row.text(0); }, slot_id);
  return must_value(std::move(title), "title").value_or("");
}

// What one client saw of its run.
struct ClientRun {
  std::vector<std::int64_t> latencies_us;
  int failures = 0;
  std::int64_t created_ok = 0;
  std::int64_t deleted_ok = 0;
  std::int64_t updated_ok = 0;
  std::int64_t created_unseen = 0;  // answered ok, but not in the reply
  std::string last_title;           // of the last update that answered ok
  std::string first_failure;
};

bool answered_ok(const httplib::Result& r) { return r && r->status == 200 && r->body.starts_with("{\"ok\":"); }

std::string failure_text(const httplib::Result& r) {
  if (!r) return "no reply: " + httplib::to_string(r.error());
  return std::to_string(r->status) + " " + r->body.substr(0, 200);
}

// The id of the slot titled `title` in a snapshot reply; empty when none.
std::string slot_titled(const std::string& reply, const std::string& title) {
  const json snapshot = json::parse(reply, nullptr, /*allow_exceptions=*/false);
  if (!snapshot.is_object() || !snapshot.contains("ok") || !snapshot["ok"].contains("slots")) return "";
  for (const json& slot : snapshot["ok"]["slots"]) {
    if (slot.value("title", "") == title) return slot.value("id", "");
  }
  return "";
}

ClientRun run_client(int port, const LoadClient& me, int index, int calls, int sources) {
  ClientRun run;
  httplib::Client c("127.0.0.1", port);
  c.set_interface("127.0.0." + std::to_string(1 + index % sources));
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  c.set_read_timeout(120, 0);
  const json login = {{"login", me.login}, {"password", kPassword}};
  auto signed_in = c.Post("/api/invoke/auth_login", login.dump(), "application/json");
  if (!answered_ok(signed_in) || signed_in->get_header_value("x-session-token").empty()) {
    run.failures = calls;
    run.first_failure = "auth_login " + failure_text(signed_in);
    return run;
  }
  const httplib::Headers auth = {{"Authorization", "Bearer " + signed_in->get_header_value("x-session-token")}};
  const std::string timeline_args = json::object().dump();
  const std::string feed_args = json{{"viewerId", me.person_id}}.dump();
  std::string created_id;  // the slot created last and not yet deleted
  for (int k = 0; k < calls; ++k) {
    const std::string tag = std::to_string(index) + "." + std::to_string(k);
    std::string name;
    std::string body;
    std::string title;
    switch (k % 4) {
      case 0:
        name = "get_timeline";
        body = timeline_args;
        break;
      case 1:
        if (created_id.empty()) {
          name = "create_slot";
          title = std::string(kCreatedPrefix) + tag;
          body = json{{"assigneeId", me.person_id}, {"partial", {{"title", title}, {"durationMs", 30 * 60'000}}}}
                     .dump();
        } else {
          name = "delete_slot";
          body = json{{"slotId", created_id}}.dump();
        }
        break;
      case 2:
        name = "list_updates";
        body = feed_args;
        break;
      default:
        name = "update_slot";
        title = std::string(kUpdatedPrefix) + tag;
        body = json{{"slotId", me.task_id}, {"patch", {{"title", title}}}}.dump();
        break;
    }
    const auto started = std::chrono::steady_clock::now();
    auto r = c.Post(("/api/invoke/" + name).c_str(), auth, body, "application/json");
    const auto took = std::chrono::steady_clock::now() - started;
    run.latencies_us.push_back(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
    if (!answered_ok(r)) {
      if (run.failures++ == 0) run.first_failure = name + " " + failure_text(r);
      continue;
    }
    if (name == "create_slot") {
      ++run.created_ok;
      created_id = slot_titled(r->body, title);
      if (created_id.empty()) ++run.created_unseen;
    } else if (name == "delete_slot") {
      ++run.deleted_ok;
      created_id.clear();
    } else if (name == "update_slot") {
      ++run.updated_ok;
      run.last_title = title;
    }
  }
  return run;
}

void BM_CommandServiceRealCoreLoad(benchmark::State& state) {
  const int client_count = static_cast<int>(state.range(0));
  const int calls_per_client = static_cast<int>(state.range(1));
  const int people = static_cast<int>(state.range(2));
  const int days = static_cast<int>(state.range(3));
  const int sources = static_cast<int>(state.range(4));

  bench::TempFolder folder;
  std::vector<LoadClient> clients;
  {
    auto opened = must_value(db::DbState::open(folder.path / std::string(kDatabaseFileName)), "open");
    db::DbState::Lock held = opened->lock();
    must(db::create_current_schema(held.conn()), "schema");
    bench::store_generated_team(held.conn(), people, kPersonPrefix, days);
    for (int i = 0; i < client_count; ++i) {
      LoadClient c;
      c.person_id = kPersonPrefix + std::to_string(i % people);
      c.login = "load" + std::to_string(i % people);
      clients.push_back(std::move(c));
    }
  }
  std::ostringstream notices;
  SetupOptions setup;
  setup.data_dir = folder.path;
  setup.initial_password = kPassword;
  setup.hourly_backup = BackupThread::None;
  setup.err = &notices;
  std::unique_ptr<AppCore> core = must_value(setup_app(setup), "setup");
  add_accounts(core->auth(), clients);
  {
    // Chosen after the setup step: its start-up work may store slots anew.
    db::DbState::Lock held = core->db().lock();
    for (std::size_t i = 0; i < clients.size(); ++i) {
      clients[i].task_id = a_task_of(held.conn(), clients[i].person_id, static_cast<int>(i) / people);
    }
  }

  ServeOptions options;
  options.port = 0;
  options.data_dir = folder.path.string();
  // The default settings: nothing is raised for many clients behind one
  // address.
  auto service = must_value(HttpService::start(options, backend_over(*core)), "service");
  const int port = service->port();

  std::vector<ClientRun> runs(static_cast<std::size_t>(client_count));
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int i = 0; i < client_count; ++i) {
      threads.emplace_back([&, i] {
        const auto at = static_cast<std::size_t>(i);
        runs[at] = run_client(port, clients[at], i, calls_per_client, sources);
      });
    }
    for (std::thread& t : threads) t.join();
  }
  service->stop();

  std::vector<std::int64_t> latencies_us;
  int failures = 0;
  std::string first_failure;
  std::int64_t writes_ok = 0;
  std::int64_t left_over_expected = 0;
  std::int64_t lost_writes = 0;
  std::int64_t left_over_stored = 0;
  {
    db::DbState::Lock held = core->db().lock();
    left_over_stored = count_created(held.conn());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const ClientRun& run = runs[i];
      latencies_us.insert(latencies_us.end(), run.latencies_us.begin(), run.latencies_us.end());
      failures += run.failures;
      if (first_failure.empty()) first_failure = run.first_failure;
      writes_ok += run.created_ok + run.deleted_ok + run.updated_ok;
      left_over_expected += run.created_ok - run.deleted_ok;
      lost_writes += run.created_unseen;
      if (run.updated_ok > 0 && title_of(held.conn(), clients[i].task_id) != run.last_title) ++lost_writes;
    }
  }
  // Fewer left over than created and not deleted: a create was lost; more:
  // a delete was.
  lost_writes += std::abs(left_over_expected - left_over_stored);

  bench::report_latencies(state, latencies_us);
  state.counters["writes_ok"] = static_cast<double>(writes_ok);
  state.counters["failed_calls"] = failures;
  state.counters["lost_writes"] = static_cast<double>(lost_writes);
  if (failures > 0 || lost_writes > 0) {
    // An errored run prints no counters: the numbers go to the log instead.
    std::fprintf(stderr, "failed calls %d (first: %s), lost writes %lld, slots left over %lld of %lld\n", failures,
                 first_failure.c_str(), static_cast<long long>(lost_writes), static_cast<long long>(left_over_stored),
                 static_cast<long long>(left_over_expected));
    state.SkipWithError("calls failed or writes were lost");
  }
}

// Clients, calls per client, people, working days, source addresses.
BENCHMARK(BM_CommandServiceRealCoreLoad)
    ->Args({32, 200, 32, 2, 1})
    ->Args({32, 6, 50, 90, 1})
    ->Args({64, 200, 53, 90, 1})
    ->Args({64, 200, 53, 90, 16})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemarrow::server
