// An Asana import's progress over the command service: the real core
// behind real HTTP, Asana played by the fake server. The session that
// started the import hears its progress on its event stream; another
// signed-in session hears nothing of it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/setup.hh"
#include "asana/asana_state.hh"
#include "asana/token_file.hh"
#include "asana_test_support.hh"
#include "readmodel/db_state.hh"
#include "server/serve/core_backend.hh"
#include "server/http_service.hh"
#include "server_fakes.hh"
#include "support/app_fixture.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::server::testing {
namespace {

using nlohmann::json;

// Collects one event stream's text on its own thread until the service ends.
class Listener {
 public:
  Listener(int port, const std::string& token) {
    thread_ = std::thread([this, port, token] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(60, 0);
      client.Get("/api/events", {{"Authorization", "Bearer " + token}}, [this](const char* data, std::size_t n) {
        {
          std::lock_guard lock(mutex_);
          text_.append(data, n);
        }
        changed_.notify_all();
        return true;
      });
    });
  }
  ~Listener() { thread_.join(); }
  bool wait_for(const std::string& part) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return text_.find(part) != std::string::npos; });
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
  std::thread thread_;
};

TEST(ServerAsanaEventsTest, AnImportsProgressGoesToTheSessionThatStartedIt) {
  tidemarrow::testing::TempDir dir;
  std::ostringstream notices;
  tidemarrow::testing::FakeAsanaServer asana;
  tidemarrow::testing::RecordedWaits waits;
  SetupOptions setup = tidemarrow::testing::test_setup_options(
      dir.path(), notices, std::string(tidemarrow::testing::kTestInitialPassword));
  setup.commands.asana.connection = tidemarrow::testing::fake_connection(asana, waits);
  Result<std::unique_ptr<AppCore>> core = setup_app(setup);
  ASSERT_TRUE(core.ok()) << core.error_text();
  const AsanaState* state = core.value()->states().find<AsanaState>();
  ASSERT_TRUE(asana::save_token_file(asana::TokenVault(*state, asana::Keyring::None), "tok", "Ana").ok());
  // Ana, the general admin, brings Pat in; Bruno re-imports himself, as
  // his page's auto-sync does (new people are a general admin's to add).
  {
    db::DbState::Lock held = core.value()->db().lock();
    ASSERT_TRUE(held.conn().execute("UPDATE assignees SET asana_gid = 'Q' WHERE name = 'Bruno'").ok());
  }

  ServeOptions options;
  options.port = 0;
  options.data_dir = (dir.path() / "service").string();
  options.threads = 8;
  Result<std::unique_ptr<HttpService>> service = HttpService::start(options, backend_over(*core.value()));
  ASSERT_TRUE(service.ok()) << service.error_text();
  const int port = service.value()->port();
  auto sign_in = [&](const std::string& login) {
    httplib::Client c("127.0.0.1", port);
    return invoke(c, "auth_login",
                  json{{"login", login}, {"password", tidemarrow::testing::kTestInitialPassword}}.dump())
        .session_token;
  };
  const std::string ana = sign_in("ana");
  const std::string bruno = sign_in("bruno");
  ASSERT_FALSE(ana.empty());
  ASSERT_FALSE(bruno.empty());
  {
    Listener ana_events(port, ana);
    Listener bruno_events(port, bruno);
    ASSERT_TRUE(ana_events.wait_for(": open"));
    ASSERT_TRUE(bruno_events.wait_for(": open"));

    asana.reply_json("GET", "/tasks", 200, R"({"data":[{"gid":"t1","name":"One"}],"next_page":null})");
    asana.reply_json("GET", "/tasks", 200, R"({"data":[{"gid":"t1"}],"next_page":null})");
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    const Answer imported =
        invoke(c, "asana_import", R"({"workspaceGid":"w","people":[{"gid":"P","name":"Pat"}]})", ana);
    EXPECT_EQ(imported.status, 200) << imported.body.dump();
    EXPECT_TRUE(imported.body["ok"].contains("summary")) << imported.body.dump();

    ASSERT_TRUE(ana_events.wait_for(R"(data: {"done":1,"total":1,"label":"Saving"})"));
    EXPECT_EQ(ana_events.text().find("Reading tasks of Pat") < ana_events.text().find("Tasks: One"), true);
    // Bruno's own import afterwards reaches his stream: had Ana's events
    // reached it, they would stand before his.
    asana.reply_json("GET", "/tasks", 200, R"({"data":[],"next_page":null})");
    asana.reply_json("GET", "/tasks", 200, R"({"data":[],"next_page":null})");
    EXPECT_EQ(invoke(c, "asana_import", R"({"workspaceGid":"w","people":[{"gid":"Q","name":"Quinn"}]})", bruno).status,
              200);
    ASSERT_TRUE(bruno_events.wait_for(R"(data: {"done":0,"total":0,"label":"Saving"})"));
    EXPECT_EQ(bruno_events.text().find("Pat"), std::string::npos);
    EXPECT_EQ(ana_events.text().find("Quinn"), std::string::npos);
    service.value()->stop();
  }
}

}  // namespace
}  // namespace tidemarrow::server::testing
