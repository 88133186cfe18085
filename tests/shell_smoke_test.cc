// The desktop window under a display: it opens, the embedded page loads
// from the app scheme and reaches the embedded command service, commands
// round-trip over the window channel (the window-level ones reaching this
// window), the permission list refuses, the page's policy stops inline
// script, and a screenshot lands in the build folder. Without a display the
// test runs itself again under xvfb-run; with neither it is skipped.

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/window_commands.hh"
#include "app/dispatch/command.hh"
#include "app/dispatch/dispatcher.hh"
#include "app/dispatch/registry.hh"
#include "app/setup.hh"
#include "shell/embedded_assets.hh"
#include "shell/embedded_service.hh"
#include "shell/export_choice.hh"
#include "shell/gobject_holders.hh"
#include "shell/main_thread.hh"
#include "shell/main_window.hh"
#include "shell/updater.hh"
#include "support/main_window_fixture.hh"
#include "support/temp_dir.hh"
#include "support/window_test.hh"

namespace tidemarrow::shell {
namespace {

using nlohmann::json;
using testing::run_script;
using testing::spin_until;

// One call over the window channel, as the page's adapter makes it.
std::string channel_call(WebKitWebView* view, int id, const std::string& name, const json& args) {
  const std::string message = json{{"id", id}, {"name", name}, {"args", args}}.dump();
  const std::string answer = run_script(view, "return await new Promise((resolve) => {\n"
                           "  const previous = window.__tidemarrowReply;\n"
                           "  window.__tidemarrowReply = (id, ok, payload) => {\n"
                           "    if (id !== " + std::to_string(id) + ") { if (previous) previous(id, ok, payload); return; }\n"
                           "    window.__tidemarrowReply = previous;\n"
                           "    resolve(JSON.stringify({ok, payload}));\n"
                           "  };\n"
                           "  window.webkit.messageHandlers.tidemarrow.postMessage(" + message + ");\n"
                           "});");
  // A page that could not run the call shows up in the failing comparison.
  if (!json::accept(answer)) return json{{"page_error", answer}, {"name", name}}.dump();
  return answer;
}

using testing::RecordingLauncher;

void register_test_commands(dispatch::Registry& registry) {
  using dispatch::Mode;
  using dispatch::Right;
  registry.add(dispatch::command("smoke_echo", Mode::Sync, Right::Anyone, dispatch::required<std::string>("text"))
                   .body([](const dispatch::Context& ctx, std::string text) -> Result<std::string> {
                     if (ctx.window == nullptr) return make_error("not the window");
                     return "echo: " + text;
                   }));
  registry.add(dispatch::command("smoke_async", Mode::Async, Right::Anyone)
                   .body([](const dispatch::Context& ctx) -> Result<bool> {
                     // Window work from a worker thread goes through the host.
                     TRY_ASSIGN(dispatch::WindowHost * host, dispatch::require_window(ctx));
                     TRY(host->set_asana_pane_visible(false));
                     return true;
                   }));
}

// Holds nothing: keep-awake's platform side is tested on its own.
class CountedKeepAwake final : public KeepAwakeState::StopHandle {
 public:
  explicit CountedKeepAwake(int& held) : held_(held) { ++held_; }
  ~CountedKeepAwake() override { --held_; }

 private:
  int& held_;
};

void run_window_smoke() {
  mark_main_thread();
  testing::TempDir dir;

  // The real command core and its embedded service, for the page's own calls.
  SetupOptions setup;
  setup.data_dir = dir / "data";
  setup.initial_password = "smoke-test-password";
  setup.hourly_backup = BackupThread::None;
  setup.async_threads = 1;
  std::ostringstream setup_notes;
  setup.err = &setup_notes;
  Result<std::unique_ptr<AppCore>> core = setup_app(setup);
  ASSERT_TRUE(core.ok()) << core.error_text();
  Result<std::unique_ptr<server::HttpService>> service = start_embedded_service(*core.value());
  ASSERT_TRUE(service.ok()) << service.error_text();

  // The window channel answers the test's own commands.
  // And the program's own window-level commands, against this window.
  int keep_awake_held = 0;
  dispatch::Registry registry;
  register_test_commands(registry);
  commands::register_window_commands(registry, [&keep_awake_held]() -> Result<std::unique_ptr<KeepAwakeState::StopHandle>> {
    return std::unique_ptr<KeepAwakeState::StopHandle>(new CountedKeepAwake(keep_awake_held));
  });
  dispatch::ManagedStates states;
  states.manage(std::make_shared<KeepAwakeState>());
  dispatch::Dispatcher dispatcher(registry, states, 1);

  GRef<GtkApplication> app = testing::registered_app("com.quenvoral.app.smoke");

  auto launcher = std::make_shared<RecordingLauncher>();
  auto window = testing::make_test_window(app.get(), dir / "webview", launcher);
  ASSERT_NE(window->window(), nullptr);
  EXPECT_STREQ(gtk_window_get_title(window->window()), "Tidemarrow");
  EXPECT_STREQ(gtk_widget_get_name(GTK_WIDGET(window->window())), "main");
  int width = 0, height = 0;
  gtk_window_get_default_size(window->window(), &width, &height);
  EXPECT_EQ(width, 1440);
  EXPECT_EQ(height, 900);

  WebKitWebView* view = window->view();
  webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
  bool loaded = false;
  SignalConnection load(view, g_signal_connect(view, "load-changed",
                                               G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                                                 if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                                               }),
                                               &loaded));
  PageOptions page;
  page.service_url = service.value()->base_url();
  page.dispatcher = &dispatcher;
  page.context = [](dispatch::WindowHost* host) {
    dispatch::Context ctx;
    ctx.window = host;
    return ctx;
  };
  window->load_page(std::move(page));
  ASSERT_TRUE(spin_until([&] { return loaded; }));
  EXPECT_STREQ(webkit_web_view_get_uri(view), "tidemarrow://app/index.html");
  EXPECT_EQ(run_script(view, "return document.title;"), "Tidemarrow");
  EXPECT_EQ(run_script(view, "return window.__tidemarrowServiceUrl;"), service.value()->base_url());

  // The page draws itself (the sign-in screen, nobody being signed in),
  // having made its first calls.
  if (!embedded_assets().empty()) {
    EXPECT_TRUE(spin_until([&] {
      return run_script(view, "return String(document.getElementById('root').childElementCount > 0 && "
                               "document.body.innerText.length > 0);") == "true";
    }));
  }

  // Every style sheet was served as one and parsed.
  EXPECT_EQ(run_script(view, "return String([...document.styleSheets].every(s => s.cssRules.length > 0));"), "true");

  // Commands over the window channel: the program's own, async ones answered
  // from a worker thread, refused and unknown ones.
  EXPECT_EQ(json::parse(channel_call(view, 9001, "smoke_echo", {{"text", "hi"}})),
            (json{{"ok", true}, {"payload", "echo: hi"}}));
  EXPECT_EQ(json::parse(channel_call(view, 9002, "smoke_async", json::object())),
            (json{{"ok", true}, {"payload", true}}));
  EXPECT_EQ(json::parse(channel_call(view, 9003, "smoke_echo", json::object())),
            (json{{"ok", false}, {"payload", "invalid args `text` for command `smoke_echo`: command smoke_echo missing required key text"}}));
  EXPECT_EQ(json::parse(channel_call(view, 9004, "plugin:process|exit", json::object())),
            (json{{"ok", false}, {"payload", "plugin:process|exit is not allowed in the window main"}}));
  EXPECT_EQ(json::parse(channel_call(view, 9005, "plugin:opener|open_url", {{"url", "file:///etc/passwd"}})),
            (json{{"ok", false}, {"payload", "plugin:opener|open_url is not allowed for this address"}}));
  EXPECT_EQ(json::parse(channel_call(view, 9006, "plugin:opener|open_url", {{"url", "https://example.com/"}})),
            (json{{"ok", true}, {"payload", nullptr}}));
  EXPECT_EQ(launcher->launched, std::vector<std::string>{"https://example.com/"});
  EXPECT_EQ(json::parse(channel_call(view, 9007, "plugin:updater|check", json::object())),
            (json{{"ok", true}, {"payload", nullptr}}));
  EXPECT_EQ(json::parse(channel_call(view, 9008, "no_such_command", json::object())),
            (json{{"ok", false}, {"payload", "Command no_such_command not found"}}));
  EXPECT_EQ(json::parse(channel_call(view, 9011, "plugin:fs|write_file", {{"path", "/tmp/x"}})),
            (json{{"ok", false}, {"payload", "plugin:fs|write_file is not allowed in the window main"}}));
  EXPECT_EQ(json::parse(channel_call(view, 9012, "plugin:opener|open_url", {{"url", "FILE:///etc/passwd"}})),
            (json{{"ok", false}, {"payload", "plugin:opener|open_url is not allowed for this address"}}));
  EXPECT_EQ(launcher->launched.size(), 1u);

  // The window-level commands: keep-awake held and released, the pane
  // commands answered by this window (no pane yet), a foreign page refused.
  EXPECT_EQ(json::parse(channel_call(view, 9013, "set_keep_awake", {{"on", true}})),
            (json{{"ok", true}, {"payload", nullptr}}));
  EXPECT_EQ(keep_awake_held, 1);
  EXPECT_EQ(json::parse(channel_call(view, 9014, "set_keep_awake", {{"on", false}})),
            (json{{"ok", true}, {"payload", nullptr}}));
  EXPECT_EQ(keep_awake_held, 0);
  EXPECT_EQ(json::parse(channel_call(view, 9015, "asana_pane_bounds", {{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}})),
            (json{{"ok", true}, {"payload", nullptr}}));
  EXPECT_EQ(json::parse(channel_call(view, 9016, "asana_pane_visible", {{"visible", true}})),
            (json{{"ok", true}, {"payload", nullptr}}));
  EXPECT_EQ(json::parse(channel_call(view, 9017, "asana_pane_open",
                                     {{"url", "https://example.com/"}, {"x", 0}, {"y", 0}, {"width", 9}, {"height", 9}})),
            (json{{"ok", false}, {"payload", "Only Asana pages open in the panel"}}));
  EXPECT_EQ(json::parse(channel_call(view, 9018, "asana_pane_close", json::object())),
            (json{{"ok", true}, {"payload", nullptr}}));

  // The close guard: while the page listens, closing asks it instead.
  const json listen = json::parse(channel_call(view, 9009, "plugin:event|listen", {{"event", "close-requested"}}));
  ASSERT_EQ(listen["ok"], true);
  ASSERT_TRUE(window->channel()->has_listener(kCloseRequestedEvent));
  run_script(view, "window.__tidemarrowEvent = (event) => { window.__closeAsked = event; }; return 0;");
  gtk_window_close(window->window());
  ASSERT_TRUE(spin_until([&] { return run_script(view, "return String(window.__closeAsked);") == "close-requested"; }));
  EXPECT_NE(window->window(), nullptr);
  // Unlistening gives the decision back to the window.
  EXPECT_EQ(json::parse(channel_call(view, 9019, "plugin:event|unlisten",
                                     {{"event", "close-requested"}, {"eventId", listen["payload"]}}))["ok"],
            true);
  EXPECT_FALSE(window->channel()->has_listener(kCloseRequestedEvent));
  ASSERT_EQ(json::parse(channel_call(view, 9020, "plugin:event|listen", {{"event", "close-requested"}}))["ok"], true);

  // The page reaches the embedded service across origins.
  EXPECT_EQ(run_script(view, "const r = await fetch(window.__tidemarrowServiceUrl + '/api/invoke/auth_session', "
                              "{method: 'POST', headers: {'Content-Type': 'application/json'}, body: '{}'});\n"
                              "return await r.text();"),
            "{\"ok\":null}");
  // Inline script is not run: the page's policy allows only its own files.
  EXPECT_EQ(run_script(view, "const s = document.createElement('script');\n"
                              "s.textContent = 'window.__inlineRan = true;';\n"
                              "document.head.appendChild(s);\n"
                              "return String(window.__inlineRan === true);"),
            "false");
  // Navigating away keeps the app and hands web links to the browser.
  run_script(view, "window.location.href = 'https://example.org/elsewhere'; return 0;");
  ASSERT_TRUE(spin_until([&] { return launcher->launched.size() == 2; }));
  EXPECT_EQ(launcher->launched.back(), "https://example.org/elsewhere");
  EXPECT_STREQ(webkit_web_view_get_uri(view), "tidemarrow://app/index.html");

  struct Shot {
    bool done = false;
    cairo_surface_t* surface = nullptr;
  } shot;
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Shot*>(data);
        out->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        out->done = true;
      },
      &shot);
  ASSERT_TRUE(spin_until([&] { return shot.done; }));
  ASSERT_NE(shot.surface, nullptr);
  const std::string png = std::string(TIDEMARROW_BUILD_DIR) + "/shell_smoke.png";
  EXPECT_EQ(cairo_surface_write_to_png(shot.surface, png.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(shot.surface);

  // "Yes" in the guard destroys the window. Its answer may not reach the
  // page before the page goes with the window, so only the window is watched.
  run_script(view, "window.webkit.messageHandlers.tidemarrow.postMessage("
                    "{id: 9010, name: 'plugin:window|destroy', args: {}}); return 0;");
  ASSERT_TRUE(spin_until([&] { return window->window() == nullptr; }));

  load.disconnect();
  window.reset();
  service.value()->stop();
}

TEST(DesktopWindow, OpensLoadsThePageAndAnswersTheWindowChannel) {
  if (testing::on_a_display()) run_window_smoke();
}

}  // namespace
}  // namespace tidemarrow::shell
