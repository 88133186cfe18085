// The resident memory of `tidemarrow serve` on the generated team (the
// three seeded people and 50 generated ones, 90 working days each; and
// with 200 generated ones, to see it grow in line with the team), as the
// system counts it: the build's own `tidemarrow` (beside this benchmark, or
// TIDEMARROW_BIN) runs on a data folder holding the team, Ana (a general
// admin, so every answer carries the whole team) signs in, and its
// /proc/<pid>/status is read
// - as soon as it listens, the high-water of the steps of its start (the
//   kept answer's first writing and the sign-in, whose password check
//   alone maps 64 MiB, come after it and count in the later peaks);
// - idle, once signed in and the team's timeline is laid out and written
//   (the service does that as soon as it listens; a cheap read waits for it);
// - after the first `get_timeline`;
// - after a dozen calls, `get_timeline` and a one-row `update_slot` in
//   turn, each on a new connection (so on any of the service's workers);
// - after 32 clients at once sent three `get_timeline` each, asking for
//   the reply uncompressed (the most the service holds per reply), and the
//   peak while they did;
// - the same with 32 clients asking for gzip;
// - 32 clients reading at once right after a team-wide change (the team
//   holidays set, which moves the work of every row);
// - a mixed load: 32 clients at once, each reading the timeline and
//   renaming a task in turn, three of each.
// Each figure is also given over the size of the snapshot's JSON; each
// crowd's peak (VmHWM) is its own, the count reset before it. `RssAnon` is
// the service's own memory; the rest of VmRSS (`RssFile`) is the program and
// its shared libraries as mapped from their files, about the same whatever
// the team. The system keeps no peak of RssAnon alone: it is sampled every
// two milliseconds while each crowd runs.

#include <benchmark/benchmark.h>

#include <httplib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/system_clock.hh"
#include "generated_team.hh"
#include "readmodel/db_state.hh"
#include "store/database_location.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"

extern char** environ;

namespace tidemarrow::server {
namespace {

namespace fs = std::filesystem;
using bench::must;
using nlohmann::json;

constexpr const char* kPassword = "bench-memory-password";

fs::path service_binary() {
  if (const char* bin = std::getenv("TIDEMARROW_BIN"); bin != nullptr && *bin != '\0') return bin;
  return fs::read_symlink("/proc/self/exe").parent_path() / "tidemarrow";
}

// A running `tidemarrow serve`, stopped when it goes.
class Service {
 public:
  Service(const fs::path& binary, const fs::path& data_dir) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    env_text.push_back(std::string("TIDEMARROW_INITIAL_PASSWORD=") + kPassword);
    // Every client comes from loopback here, as through a proxy: the cap
    // per address is the total cap.
    env_text.push_back("TIDEMARROW_MAX_CONNECTIONS_PER_ADDRESS=512");
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::string bin = binary.string(), serve = "serve", port_flag = "--port", port = "0", dir_flag = "--data-dir",
                dir = data_dir.string();
    char* argv[] = {bin.data(), serve.data(), port_flag.data(), port.data(), dir_flag.data(), dir.data(), nullptr};
    const int spawned = posix_spawn(&pid_, bin.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      pid_ = -1;
      ::close(out[0]);
      return;
    }
    // "Serving on http://127.0.0.1:PORT"
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1) {
      if (c != '\n') {
        line += c;
        continue;
      }
      if (const auto at = line.rfind(':'); line.starts_with("Serving on ") && at != std::string::npos) {
        port_ = std::atoi(line.c_str() + at + 1);
        break;
      }
      line.clear();
    }
    ::close(out[0]);
  }
  ~Service() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// kB figures of /proc/<pid>/status.
std::map<std::string, double> memory_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::map<std::string, double> kb;
  std::string line;
  while (std::getline(in, line)) {
    for (const char* key : {"VmRSS", "RssAnon", "RssFile", "VmHWM"}) {
      if (line.starts_with(std::string(key) + ":")) kb[key] = std::atof(line.c_str() + std::string(key).size() + 1);
    }
  }
  return kb;
}

// Starts the count of the peak afresh.
void reset_peak(pid_t pid) {
  std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
  clear << "5";
}

struct Caller {
  int port;
  std::string token;
  // The body's size as it came; 0 when the call failed.
  std::size_t call(const std::string& name, const std::string& args, const char* encoding = "identity") const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(300, 0);
    c.set_decompress(false);
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}, {"Accept-Encoding", encoding}};
    auto r = c.Post(("/api/invoke/" + name).c_str(), headers, args, "application/json");
    if (!r || r->status != 200) return 0;
    if (std::string_view(encoding) == "identity" && !r->body.starts_with("{\"ok\":")) return 0;
    return r->body.size();
  }
};

void BM_ServeResidentMemory(benchmark::State& state) {
  const fs::path binary = service_binary();
  if (!fs::exists(binary)) {
    state.SkipWithError(("no service binary at " + binary.string()).c_str());
    return;
  }
  bench::TempFolder folder;
  const fs::path data = folder.path / "data";
  // A first start makes the database and the seeded people; the team joins them.
  { Service first(binary, data); }
  std::string task_id;
  {
    auto opened = db::DbState::open(data / std::string(db::kDatabaseFileName));
    must(opened.ok() ? Status() : Status(opened.error()), "open");
    auto held = (*opened)->lock();
    bench::store_generated_team(held.conn(), static_cast<int>(state.range(0)), "bench-person-");
    must(held->execute("UPDATE assignees SET general_admin = 1 WHERE id = 'assignee-1'"), "admin");
    auto task = held->query_optional(
        "SELECT id FROM slots WHERE assignee_id = 'bench-person-7' AND status = 'pending' AND title <> 'Offline'"
        " ORDER BY start_at DESC LIMIT 1",
        [](const db::Statement& row) { return row.text(0); });
    task_id = task.ok() ? task->value_or("") : "";
    must(held->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
  }

  for (auto _ : state) {
    Service service(binary, data);
    if (service.port() <= 0) {
      state.SkipWithError("the service did not start");
      return;
    }
    // The start's own high-water, before the first read and the sign-in.
    const auto listening = memory_of(service.pid());
    Caller caller{service.port(), ""};
    {
      httplib::Client c("127.0.0.1", service.port());
      auto r = c.Post("/api/invoke/auth_login", json{{"login", "Ana"}, {"password", kPassword}}.dump(),
                      "application/json");
      if (r) caller.token = r->get_header_value("x-session-token");
    }
    if (caller.token.empty()) {
      state.SkipWithError("could not sign in");
      return;
    }
    // A reply's memory is handed back once it has been sent: a moment later.
    const auto settled = [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return memory_of(service.pid());
    };
    // get_updated_at takes the lock the start's lay-out holds.
    if (caller.call("get_updated_at", "{}") == 0) {
      state.SkipWithError("get_updated_at failed");
      return;
    }
    const auto idle = settled();
    const std::size_t json_bytes = caller.call("get_timeline", "{}");
    if (json_bytes == 0) {
      state.SkipWithError("get_timeline failed");
      return;
    }
    const auto first = settled();
    int failed = 0;
    for (int k = 0; k < 12; ++k) {
      const std::string args =
          k % 2 == 0 ? "{}" : json{{"slotId", task_id}, {"patch", {{"title", "renamed " + std::to_string(k)}}}}.dump();
      if (caller.call(k % 2 == 0 ? "get_timeline" : "update_slot", args) == 0) ++failed;
    }
    const auto dozen = settled();
    // 32 clients at once, three calls each; the peak while they run.
    // Each client's calls: `k` from 0 to 2, or 0 to 5 for the mixed load.
    using Calls = std::function<std::size_t(int client, int k)>;
    const auto crowd_calling = [&](int calls, const Calls& one_call, int& failures) {
      reset_peak(service.pid());
      std::atomic<bool> running{true};
      double anon_peak = 0;
      std::thread sampler([&] {
        while (running.load()) {
          const auto now = memory_of(service.pid());
          if (const auto it = now.find("RssAnon"); it != now.end()) anon_peak = std::max(anon_peak, it->second);
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      });
      const auto started = std::chrono::steady_clock::now();
      std::vector<std::thread> clients;
      std::atomic<int> crowd_failed{0};
      for (int i = 0; i < 32; ++i) {
        clients.emplace_back([&, i] {
          for (int k = 0; k < calls; ++k) {
            if (one_call(i, k) == 0) ++crowd_failed;
          }
        });
      }
      for (std::thread& t : clients) t.join();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      running = false;
      sampler.join();
      const double peak = memory_of(service.pid()).at("VmHWM");
      failures += crowd_failed.load();
      auto after = settled();
      after["peak"] = peak;
      after["anon_peak"] = anon_peak;
      after["seconds"] = seconds;
      return after;
    };
    const auto crowd_of = [&](const char* encoding, int& failures) {
      return crowd_calling(3, [&](int, int) { return caller.call("get_timeline", "{}", encoding); }, failures);
    };
    const auto crowd = crowd_of("identity", failed);
    const auto crowd_gzip = crowd_of("gzip", failed);
    // A team-wide change, then the crowd reads: the change's own peak counts.
    const std::int64_t now_ms = zoned_ms_at_utc(*TeamCalendar::defaults(), system_utc_now()).ms();
    std::int64_t holiday = day_start_of(now_ms);
    for (int working = 0; working < 3;) {
      holiday += kDayMs;
      if (weekday_of(holiday) < 5) ++working;
    }
    const CivilDate date = civil_date_of(holiday);
    const json range = json::array({date.month, date.day, date.month, date.day});
    const json holidays = {{"holidays", {{"mode", "everyone"}, {"ranges", json::array({range})}, {"workers", json::array()}}},
                           {"nowMs", now_ms}};
    const auto after_change = crowd_calling(
        3,
        [&](int client, int k) {
          // The first client makes the change; every call after it reads.
          if (client == 0 && k == 0) return caller.call("set_team_holidays", holidays.dump());
          return caller.call("get_timeline", "{}");
        },
        failed);
    const auto mixed = crowd_calling(
        6,
        [&](int client, int k) {
          if (k % 2 == 0) return caller.call("get_timeline", "{}");
          const std::string title = "mixed " + std::to_string(client) + "." + std::to_string(k);
          return caller.call("update_slot", json{{"slotId", task_id}, {"patch", {{"title", title}}}}.dump());
        },
        failed);
    const double json_kb = static_cast<double>(json_bytes) / 1024.0;
    state.counters["json_MB"] = static_cast<double>(json_bytes) / 1e6;
    state.counters["idle_rss_MB"] = idle.at("VmRSS") / 1024.0;
    state.counters["idle_anon_MB"] = idle.at("RssAnon") / 1024.0;
    state.counters["idle_file_MB"] = idle.at("RssFile") / 1024.0;
    state.counters["listening_peak_x_json"] = listening.at("VmHWM") / json_kb;
    state.counters["first_rss_x_json"] = first.at("VmRSS") / json_kb;
    state.counters["first_anon_x_json"] = first.at("RssAnon") / json_kb;
    state.counters["dozen_rss_x_json"] = dozen.at("VmRSS") / json_kb;
    state.counters["dozen_anon_x_json"] = dozen.at("RssAnon") / json_kb;
    state.counters["dozen_peak_x_json"] = dozen.at("VmHWM") / json_kb;
    state.counters["crowd_rss_x_json"] = crowd.at("VmRSS") / json_kb;
    state.counters["crowd_anon_x_json"] = crowd.at("RssAnon") / json_kb;
    state.counters["crowd_peak_x_json"] = crowd.at("peak") / json_kb;
    state.counters["crowd_anon_peak_x_json"] = crowd.at("anon_peak") / json_kb;
    state.counters["crowd_s"] = crowd.at("seconds");
    state.counters["crowd_gzip_rss_x_json"] = crowd_gzip.at("VmRSS") / json_kb;
    state.counters["crowd_gzip_peak_x_json"] = crowd_gzip.at("peak") / json_kb;
    state.counters["crowd_gzip_anon_peak_x_json"] = crowd_gzip.at("anon_peak") / json_kb;
    state.counters["crowd_gzip_s"] = crowd_gzip.at("seconds");
    state.counters["change_crowd_peak_x_json"] = after_change.at("peak") / json_kb;
    state.counters["change_crowd_anon_peak_x_json"] = after_change.at("anon_peak") / json_kb;
    state.counters["change_crowd_s"] = after_change.at("seconds");
    state.counters["mixed_peak_x_json"] = mixed.at("peak") / json_kb;
    state.counters["mixed_anon_peak_x_json"] = mixed.at("anon_peak") / json_kb;
    state.counters["mixed_s"] = mixed.at("seconds");
    state.counters["failed_calls"] = failed;
  }
}

BENCHMARK(BM_ServeResidentMemory)->Arg(50)->Arg(197)->Arg(497)->Arg(997)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidemarrow::server
