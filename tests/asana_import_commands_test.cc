// The Asana commands that change the timeline, end to end: the whole core on
// a temporary database, Asana played by the fake server. An import creates
// the picked person, their row and a slot per task and reports its
// progress; a re-import brings the same slots in step; closed and deleted
// tasks complete or lose their pieces; the sweep runs once a day; a task
// check and a give-back act on one task.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/asana_import_commands.hh"
#include "app/setup.hh"
#include "asana/asana_state.hh"
#include "asana/import_fetch.hh"
#include "asana/token_file.hh"
#include "asana_test_support.hh"
#include "support/app_fixture.hh"
#include "support/slot_command_fixture.hh"
#include "support/temp_dir.hh"

namespace tidemarrow {
namespace {

using nlohmann::json;

// 2026-03-02 09:00 on the app zone's wall clock, and the same instant in UTC
// (the app zone is an hour ahead then).
constexpr std::int64_t kDay = 86400000;
constexpr std::int64_t kMarch2 = 20514 * kDay;
constexpr std::int64_t kNow = kMarch2 + 9 * 3600000;
constexpr std::int64_t kNowUtc = kNow - 3600000;

std::string page(const std::string& items) { return R"({"data":[)" + items + R"(],"next_page":null})"; }

class AsanaImportCommandsTest : public ::testing::Test {
 protected:
  AsanaImportCommandsTest() {
    // The process's error log goes to a folder that outlives every test.
    (void)testing::error_log_lines();
    SetupOptions options =
        testing::test_setup_options(dir_.path(), notices_, std::string(testing::kTestInitialPassword));
    options.fixed_now_ms = ZonedMs(kNow);
    options.async_threads = 3;
    options.commands.asana.connection = testing::fake_connection(server_, waits_);
    options.commands.asana.connection.utc_now = [this] { return utc_now_.load(); };
    Result<std::unique_ptr<AppCore>> core = setup_app(options);
    if (!core.ok()) throw std::runtime_error(core.error_text());
    core_ = std::move(core).value();
    EXPECT_TRUE(call("auth_login", R"({"login":"ana","password":"tide-test-pass"})").ok());
  }

  void connect() {
    const AsanaState* state = core_->states().find<AsanaState>();
    ASSERT_TRUE(asana::save_token_file(asana::TokenVault(*state, asana::Keyring::None), "tok", "Ana").ok());
  }

  dispatch::Context context() {
    dispatch::Context ctx = core_->local_context();
    ctx.clock = [this] { return ZonedMs(now_.load()); };
    ctx.events = [this](std::string_view event, const std::string& payload) {
      std::lock_guard lock(mutex_);
      events_.push_back(std::string(event) + " " + payload);
    };
    return ctx;
  }
  dispatch::Reply call(const std::string& name, const std::string& args) {
    return core_->dispatcher().call_and_wait(name, dispatch::Arguments::from_text(args), context());
  }
  json ok(const std::string& name, const std::string& args) {
    dispatch::Reply reply = call(name, args);
    EXPECT_TRUE(reply.ok()) << name << ": " << (reply.ok() ? "" : reply.error_text());
    return reply.ok() ? json::parse(reply->text) : json();
  }
  std::string error(const std::string& name, const std::string& args) {
    dispatch::Reply reply = call(name, args);
    EXPECT_FALSE(reply.ok()) << name << " answered " << (reply.ok() ? reply->text : "");
    return reply.ok() ? "" : reply.error_text();
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::size_t requests_to(const std::string& method, const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : server_.requests()) n += r.method == method && r.path == "/api/1.0" + path ? 1 : 0;
    return n;
  }

  // Queues one person's two listings: their open tasks, then their gids.
  void lists(const std::string& tasks, const std::string& gids) {
    server_.reply_json("GET", "/tasks", 200, page(tasks));
    server_.reply_json("GET", "/tasks", 200, page(gids));
  }
  json import(const std::string& people = R"([{"gid":"P","name":"Pat"}])") {
    return ok("asana_import", R"({"workspaceGid":"w","people":)" + people + R"(,"nowMs":)" + std::to_string(now_) + "}");
  }

  static std::vector<json> slots_of_task(const json& timeline, const std::string& gid) {
    std::vector<json> out;
    for (const json& s : timeline["slots"]) {
      if (s["asanaGid"] == gid) out.push_back(s);
    }
    return out;
  }
  static const json* person_of_gid(const json& timeline, const std::string& gid) {
    for (const json& a : timeline["assignees"]) {
      if (a["asanaGid"] == gid) return &a;
    }
    return nullptr;
  }

  testing::TempDir dir_;
  std::ostringstream notices_;
  testing::FakeAsanaServer server_;
  testing::RecordedWaits waits_;
  std::atomic<std::int64_t> now_{kNow};
  std::atomic<std::int64_t> utc_now_{kNowUtc};
  std::unique_ptr<AppCore> core_;
  std::mutex mutex_;
  std::vector<std::string> events_;
};

TEST_F(AsanaImportCommandsTest, AFirstImportMakesThePersonTheRowAndTheSlot) {
  connect();
  lists(R"({"gid":"t1","name":"Write the plan","due_on":"2026-03-04","notes":"Two pages",)"
        R"("permalink_url":"https://app.asana.test/0/1/t1","modified_at":"2026-03-01T10:00:00Z"})",
        R"({"gid":"t1"})");
  dispatch::Reply reply =
      call("asana_import", R"({"workspaceGid":"w","people":[{"gid":"P","name":"Pat"}],"nowMs":)" + std::to_string(kNow) + "}");
  ASSERT_TRUE(reply.ok()) << reply.error_text();
  // The keys in their order: timeline, summary, unfit.
  const std::string& text = reply->text;
  EXPECT_EQ(text.rfind(R"({"timeline":{)", 0), 0u);
  EXPECT_NE(text.find(R"(},"summary":{"people":1,"tasks":1,"comments":0,"skippedWithoutDueDate":0},"unfit":[)"),
            std::string::npos);
  const json result = json::parse(text);
  EXPECT_TRUE(result["unfit"].is_array());
  const json& timeline = result["timeline"];
  const json* person = person_of_gid(timeline, "P");
  ASSERT_NE(person, nullptr) << timeline["assignees"].dump();
  const std::string id = (*person)["id"];
  EXPECT_EQ(id.rfind("assignee-", 0), 0u);
  EXPECT_EQ(id.size(), std::string("assignee-").size() + 36);
  EXPECT_EQ((*person)["name"], "Pat");
  EXPECT_EQ((*person)["avatarColor"], "#64748b");
  bool has_row = false;
  for (const json& r : timeline["rows"]) has_row = has_row || r["assigneeId"] == id;
  EXPECT_TRUE(has_row);

  const std::vector<json> slots = slots_of_task(timeline, "t1");
  ASSERT_EQ(slots.size(), 1u);
  const json& slot = slots[0];
  EXPECT_EQ(slot["assigneeId"], id);
  EXPECT_EQ(slot["status"], "pending");
  EXPECT_EQ(slot["title"], "Write the plan");
  EXPECT_EQ(slot["estimate"], true);
  EXPECT_EQ(slot["durationMs"], 3600000);
  EXPECT_EQ(slot["asanaDue"], "2026-03-04");
  // The end of the due day.
  EXPECT_EQ(slot["deadlineAt"], "2026-03-05T00:00:00.000Z");
  const std::string description = slot["description"];
  EXPECT_NE(description.find("Two pages"), std::string::npos) << description;
  EXPECT_NE(description.find("https://app.asana.test/0/1/t1"), std::string::npos) << description;

  // One new-task item in the feed.
  const json feed = ok("list_updates", json{{"viewerId", core_->local_person()}}.dump());
  int new_tasks = 0;
  for (const json& item : feed) new_tasks += item.dump().find(slot["id"].get<std::string>()) != std::string::npos;
  EXPECT_EQ(new_tasks, 1) << feed.dump();

  // The progress, in order, to the call's own page.
  EXPECT_EQ(events(), (std::vector<std::string>{
                          R"(asana-import-progress {"done":0,"total":1,"label":"Reading tasks of Pat"})",
                          R"(asana-import-progress {"done":0,"total":1,"label":"Tasks: Write the plan"})",
                          R"(asana-import-progress {"done":1,"total":1,"label":"Saving"})",
                      }));
}

TEST_F(AsanaImportCommandsTest, ReImportsKeepTheSlotsAndClosedOrDeletedTasksFollowAsana) {
  connect();
  lists(R"({"gid":"t1","name":"One","due_on":"2026-03-04","modified_at":"2026-03-01T10:00:00Z"},)"
        R"({"gid":"t2","name":"Two","due_on":"2026-03-05","modified_at":"2026-03-01T10:00:00Z"})",
        R"({"gid":"t1"},{"gid":"t2"})");
  const json first = import();
  const std::vector<json> t1 = slots_of_task(first["timeline"], "t1");
  const std::vector<json> t2 = slots_of_task(first["timeline"], "t2");
  ASSERT_EQ(t1.size(), 1u);
  ASSERT_EQ(t2.size(), 1u);

  // A new name and due date: the same slots, brought in step.
  lists(R"({"gid":"t1","name":"One, renamed","due_on":"2026-03-06","modified_at":"2026-03-02T07:00:00Z"},)"
        R"({"gid":"t2","name":"Two","due_on":"2026-03-05","modified_at":"2026-03-01T10:00:00Z"})",
        R"({"gid":"t1"},{"gid":"t2"})");
  const json second = import();
  const std::vector<json> renamed = slots_of_task(second["timeline"], "t1");
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0]["id"], t1[0]["id"]);
  EXPECT_EQ(renamed[0]["title"], "One, renamed");
  EXPECT_EQ(renamed[0]["asanaDue"], "2026-03-06");
  EXPECT_EQ(slots_of_task(second["timeline"], "t2")[0]["id"], t2[0]["id"]);

  // t1 closed in Asana, t2 deleted: both leave the open lists.
  lists("", "");
  server_.reply_json("GET", "/tasks/t1", 200, R"({"data":{"completed":true,"modified_at":"2026-03-02T08:00:00Z"}})");
  server_.reply_json("GET", "/tasks/t2", 404, R"({"errors":[{"message":"Not found"}]})");
  const json third = import();
  const std::vector<json> closed = slots_of_task(third["timeline"], "t1");
  ASSERT_FALSE(closed.empty());
  for (const json& piece : closed) EXPECT_EQ(piece["status"], "done") << piece.dump();
  EXPECT_TRUE(slots_of_task(third["timeline"], "t2").empty());
}

TEST_F(AsanaImportCommandsTest, OnlyA404FromAsanaRemovesATask) {
  connect();
  lists(R"({"gid":"t1","name":"One","due_on":"2026-03-04"})", R"({"gid":"t1"})");
  import();
  for (int status : {500, 503, 401, 403}) {
    SCOPED_TRACE(status);
    lists("", "");
    server_.reply_json("GET", "/tasks/t1", status, R"({"errors":[{"message":"x"}]})");
    // 403 completes the pieces (the token can no longer read the task), the
    // others leave them for a later import; none removes them.
    const json after = import();
    EXPECT_FALSE(slots_of_task(after["timeline"], "t1").empty());
  }
}

TEST_F(AsanaImportCommandsTest, TheSweepOfDeletedTasksRunsOnceADay) {
  connect();
  lists(R"({"gid":"t1","name":"One","due_on":"2026-03-04"})", R"({"gid":"t1"})");
  import();
  // Closed in Asana: done locally, so the sweep will ask about it.
  lists("", "");
  server_.reply_json("GET", "/tasks/t1", 200, R"({"data":{"completed":true}})");
  import();
  EXPECT_EQ(requests_to("POST", "/batch"), 0u);  // the first import swept today already

  // The next day's first import asks Asana and removes what it no longer has.
  now_ += kDay;
  utc_now_ += kDay;
  lists("", "");
  server_.reply_json("POST", "/batch", 200, R"({"data":[{"status_code":404,"body":null}]})");
  const json next_day = import();
  EXPECT_EQ(requests_to("POST", "/batch"), 1u);
  EXPECT_TRUE(slots_of_task(next_day["timeline"], "t1").empty());
  lists("", "");
  import();
  EXPECT_EQ(requests_to("POST", "/batch"), 1u);
}

TEST_F(AsanaImportCommandsTest, ASweepThatFailsAfterTheImportCommittedStillAnswersTheImport) {
  connect();
  lists(R"({"gid":"t1","name":"One","due_on":"2026-03-04"})", R"({"gid":"t1"})");
  import();
  lists("", "");
  server_.reply_json("GET", "/tasks/t1", 200, R"({"data":{"completed":true}})");
  import();
  {
    // The database refuses the sweep's removal.
    auto held = core_->db().lock();
    ASSERT_TRUE(held.conn()
                    .execute_batch("CREATE TRIGGER refuse BEFORE DELETE ON slots WHEN OLD.asana_gid = 't1' "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                    .ok());
  }
  now_ += kDay;
  utc_now_ += kDay;
  lists(R"({"gid":"t3","name":"Three","due_on":"2026-03-06"})", R"({"gid":"t3"})");
  server_.reply_json("POST", "/batch", 200, R"({"data":[{"status_code":404,"body":null}]})");
  const std::size_t logged_before = testing::error_log_lines();
  const json answered = import();
  // The import stands and is answered; the failure went to the log.
  EXPECT_EQ(slots_of_task(answered["timeline"], "t3").size(), 1u);
  EXPECT_FALSE(slots_of_task(answered["timeline"], "t1").empty());
  EXPECT_GT(testing::error_log_lines(), logged_before);
  const std::string line = testing::last_error_log_line();
  EXPECT_NE(line.find("[db] "), std::string::npos) << line;
  EXPECT_NE(line.find("refused"), std::string::npos) << line;

  // The sweep day was not stored: the next import sweeps again.
  {
    auto held = core_->db().lock();
    ASSERT_TRUE(held.conn().execute_batch("DROP TRIGGER refuse").ok());
  }
  lists("", "");
  server_.reply_json("POST", "/batch", 200, R"({"data":[{"status_code":404,"body":null}]})");
  const json swept = import();
  EXPECT_EQ(requests_to("POST", "/batch"), 2u);
  EXPECT_TRUE(slots_of_task(swept["timeline"], "t1").empty());
}

TEST_F(AsanaImportCommandsTest, RefusalsComeBeforeAnyRequest) {
  EXPECT_EQ(error("asana_import", R"({"workspaceGid":"w","people":[]})"), "Select at least one person");
  connect();
  EXPECT_EQ(error("asana_import", R"({"workspaceGid":"w","people":[]})"), "Select at least one person");
  EXPECT_EQ(error("asana_import", R"({"workspaceGid":"w","people":[{"gid":"P","name":"Pat"},{"gid":"","name":"X"}]})"),
            std::string(commands::kPickedPersonWithoutGid));
  const std::string fraction = error("asana_import", R"({"workspaceGid":"w","people":[],"nowMs":1.5})");
  EXPECT_EQ(fraction.rfind("invalid args `nowMs` for command `asana_import`", 0), 0u) << fraction;
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_TRUE(events().empty());
}

TEST_F(AsanaImportCommandsTest, WithoutATokenNothingIsAsked) {
  EXPECT_EQ(error("asana_import", R"({"workspaceGid":"w","people":[{"gid":"P","name":"Pat"}]})"),
            "Not connected to Asana");
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(AsanaImportCommandsTest, OneImportAtATimeWhileOtherCommandsKeepAnswering) {
  connect();
  // The first listing takes a while to come.
  server_.reply("GET", "/tasks", testing::FakeReply{200, page(""), {}, "application/json", std::chrono::milliseconds(1500)});
  server_.reply_json("GET", "/tasks", 200, page(""));
  std::future<dispatch::Reply> first = core_->dispatcher().call(
      "asana_import", dispatch::Arguments::from_text(R"({"workspaceGid":"w","people":[{"gid":"P","name":"Pat"}]})"),
      context());
  while (server_.request_count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  EXPECT_EQ(error("asana_import", R"({"workspaceGid":"w","people":[{"gid":"Q","name":"Quinn"}]})"),
            std::string(commands::kImportAlreadyRunning));
  // The import holds no lock while Asana answers: a read goes through.
  EXPECT_TRUE(call("get_timeline", "{}").ok());
  EXPECT_TRUE(first.get().ok());
  // Once it is over, the next one runs.
  lists("", "");
  import();
}

TEST_F(AsanaImportCommandsTest, ATaskCheckFollowsTheTasksStateInAsana) {
  EXPECT_EQ(ok("asana_check_task", R"({"taskGid":"none","nowMs":0})"), json(nullptr));
  connect();
  lists(R"({"gid":"t1","name":"One","due_on":"2026-03-04"},{"gid":"t2","name":"Two","due_on":"2026-03-04"})",
        R"({"gid":"t1"},{"gid":"t2"})");
  import();
  const std::string now = std::to_string(now_.load());
  // Still the person's and open: nothing to change.
  server_.reply_json("GET", "/tasks/t1", 200, R"({"data":{"completed":false,"assignee":{"gid":"P"}}})");
  EXPECT_EQ(ok("asana_check_task", R"({"taskGid":"t1","nowMs":)" + now + "}"), json(nullptr));
  // A failure answers its text and changes nothing.
  server_.reply_json("GET", "/tasks/t1", 401, "");
  EXPECT_EQ(error("asana_check_task", R"({"taskGid":"t1","nowMs":)" + now + "}"), std::string(asana::kTokenRejected));
  // Completed in Asana: its pieces are done locally.
  server_.reply_json("GET", "/tasks/t1", 200, R"({"data":{"completed":true,"modified_at":"2026-03-02T08:00:00Z"}})");
  const json completed = ok("asana_check_task", R"({"taskGid":"t1","nowMs":)" + now + "}");
  for (const json& piece : slots_of_task(completed, "t1")) EXPECT_EQ(piece["status"], "done");
  // Deleted in Asana: its slots go.
  server_.reply_json("GET", "/tasks/t2", 404, R"({"errors":[{"message":"Not found"}]})");
  const json removed = ok("asana_check_task", R"({"taskGid":"t2","nowMs":)" + now + "}");
  EXPECT_TRUE(slots_of_task(removed, "t2").empty());
}

TEST_F(AsanaImportCommandsTest, AGiveBackReopensTheTaskOrUndoesItsReturnPiece) {
  EXPECT_EQ(error("asana_return_done", R"({"slotId":"x","nowMs":0})"), "Not connected to Asana");
  connect();
  lists(R"({"gid":"t1","name":"One","due_on":"2026-03-04"})", R"({"gid":"t1"})");
  import();
  lists("", "");
  server_.reply_json("GET", "/tasks/t1", 200, R"({"data":{"completed":true}})");
  const json closed = import();
  const std::vector<json> done = slots_of_task(closed["timeline"], "t1");
  ASSERT_FALSE(done.empty());
  const std::string args = R"({"slotId":")" + done[0]["id"].get<std::string>() + R"(","nowMs":)" +
                           std::to_string(now_.load()) + "}";

  // Asana refuses: the return piece is taken away again.
  server_.reply_json("PUT", "/tasks/t1", 403, "");
  EXPECT_EQ(error("asana_return_done", args), "This Asana account can't give back that task.");
  for (const json& s : slots_of_task(ok("get_timeline", "{}"), "t1")) EXPECT_NE(s["status"], "return") << s.dump();

  // Asana takes it: the answered timeline holds the return piece, and
  // Asana got the task reopened for its person with the due day.
  server_.reply_json("PUT", "/tasks/t1", 200, R"({"data":{}})");
  const json given = ok("asana_return_done", args);
  int returns = 0;
  for (const json& s : slots_of_task(given, "t1")) returns += s["status"] == "return";
  EXPECT_EQ(returns, 1);
  const std::string body = server_.requests().back().body;
  EXPECT_NE(body.find(R"("assignee":"P")"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("completed":false)"), std::string::npos) << body;
}

}  // namespace
}  // namespace tidemarrow
