// An Asana import at team scale: 50 picked people with 200 open tasks each,
// read from a stand-in Asana on loopback and written into the generated
// 50-person team, through the dispatcher as the page calls it. Beside it a
// reader asks for `get_timeline` again and again: its latencies while the
// import runs show how long other commands wait on it.

#include <benchmark/benchmark.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch/arguments.hh"
#include "app/setup.hh"
#include "asana/asana_state.hh"
#include "asana/token_file.hh"
#include "generated_team.hh"
#include "latency_counters.hh"
#include "readmodel/db_state.hh"
#include "store/schema/schema_tables.hh"

namespace tidemarrow {
namespace {

using bench::must;

constexpr int kPeople = 50;
constexpr int kTasksEach = 200;
constexpr int kPageSize = 100;

// Answers the requests of an import: each person's open tasks (two pages
// of a hundred), the same as bare gids, a photo-less profile, and empty
// story lists and batches.
class StandInAsana {
 public:
  StandInAsana() {
    server_.Get("/api/1.0/tasks", [](const httplib::Request& req, httplib::Response& res) {
      const std::string person = req.get_param_value("assignee");
      const bool gids_only = req.get_param_value("opt_fields") == "gid";
      const int offset = req.has_param("offset") ? std::stoi(req.get_param_value("offset")) : 0;
      std::string body = R"({"data":[)";
      for (int i = offset; i < offset + kPageSize && i < kTasksEach; ++i) {
        if (i > offset) body += ',';
        const std::string gid = person + "-t" + std::to_string(i);
        body += R"({"gid":")" + gid + '"';
        if (!gids_only) {
          // Due dates spread over the next two weeks, some at an hour.
          const int day = 1 + i % 14;
          body += R"(,"name":"Task )" + std::to_string(i) + R"( of )" + person + R"(","notes":"Line one\nhttps://example.test/)" +
                  gid + R"(","permalink_url":"https://app.asana.test/0/0/)" + gid +
                  R"(","modified_at":"2026-01-01T00:00:00Z","memberships":[{"project":{"name":"Project"}}])";
          if (i % 3 == 0) {
            body += R"(,"due_at":"2030-01-)" + std::string(day < 10 ? "0" : "") + std::to_string(day) + R"(T15:00:00Z")";
          } else if (i % 3 == 1) {
            body += R"(,"due_on":"2030-01-)" + std::string(day < 10 ? "0" : "") + std::to_string(day) + '"';
          }
        }
        body += '}';
      }
      body += "],\"next_page\":";
      body += offset + kPageSize < kTasksEach ? R"({"offset":")" + std::to_string(offset + kPageSize) + "\"}" : "null";
      body += '}';
      res.set_content(body, "application/json");
    });
    server_.Get(R"(/api/1.0/users/([^/]+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(R"({"data":{"gid":")" + req.matches[1].str() + R"(","photo":null}})", "application/json");
    });
    server_.Get(R"(/api/1.0/tasks/([^/]+)/stories)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"data":[],"next_page":null})", "application/json");
    });
    server_.Post("/api/1.0/batch", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"data":[]})", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~StandInAsana() {
    server_.stop();
    thread_.join();
  }
  std::string api_base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/1.0"; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

struct ImportApp {
  StandInAsana asana;
  bench::TempFolder folder;
  std::unique_ptr<AppCore> core;
  std::string admin = "assignee-0";
  std::string people_json;
};

ImportApp& import_app() {
  static std::unique_ptr<ImportApp> app;
  if (app) return *app;
  app = std::make_unique<ImportApp>();
  {
    auto opened = db::DbState::open(app->folder.path / "tidemarrow.db");
    must(opened.ok() ? Status() : Status(opened.error()), "open");
    auto held = (*opened)->lock();
    must(db::create_current_schema(held.conn()), "schema");
    bench::store_generated_team(held.conn(), kPeople);
  }
  SetupOptions options;
  options.data_dir = app->folder.path;
  options.initial_password = "bench-password";
  options.hourly_backup = BackupThread::None;
  options.commands.asana.connection.api_base = app->asana.api_base();
  auto core = setup_app(options);
  must(core.ok() ? Status() : Status(core.error()), "setup");
  app->core = std::move(*core);
  {
    auto held = app->core->db().lock();
    must(held->execute("UPDATE assignees SET general_admin = 1 WHERE id = ?1", app->admin), "admin");
  }
  const AsanaState* asana = app->core->states().find<AsanaState>();
  must(asana::save_token_file(asana::TokenVault(*asana, asana::Keyring::None), "bench-token", "Bench"), "token");
  app->people_json = "[";
  for (int i = 0; i < kPeople; ++i) {
    if (i > 0) app->people_json += ',';
    app->people_json += R"({"gid":"u)" + std::to_string(i) + R"(","name":"Asana Person )" + std::to_string(i) + R"("})";
  }
  app->people_json += ']';
  return *app;
}

dispatch::Reply call(ImportApp& app, std::string_view name, const std::string& args) {
  dispatch::Context ctx = app.core->local_context();
  ctx.session.person = app.admin;
  return app.core->dispatcher().call_and_wait(name, dispatch::Arguments::from_text(args), std::move(ctx));
}

void BM_AsanaImport50x200(benchmark::State& state) {
  ImportApp& app = import_app();
  const std::string args = R"({"workspaceGid":"w","people":)" + app.people_json + "}";
  std::vector<std::int64_t> waits_us;
  for (auto _ : state) {
    std::atomic<bool> importing{true};
    std::vector<std::int64_t> round;
    std::thread reader([&] {
      while (importing.load()) {
        const auto started = std::chrono::steady_clock::now();
        dispatch::Reply reply = call(app, "get_timeline", "{}");
        must(reply.ok() ? Status() : Status(reply.error()), "get_timeline");
        round.push_back(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
                            .count());
      }
    });
    dispatch::Reply reply = call(app, "asana_import", args);
    importing.store(false);
    reader.join();
    must(reply.ok() ? Status() : Status(reply.error()), "asana_import");
    waits_us.insert(waits_us.end(), round.begin(), round.end());
  }
  // The reader's get_timeline latencies while the imports ran.
  bench::report_latencies(state, std::move(waits_us));
}

// The first round creates the people and their tasks, the later ones bring
// the same tasks in step.
BENCHMARK(BM_AsanaImport50x200)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tidemarrow
