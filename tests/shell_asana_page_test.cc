// The Asana pane as the page drives it in the desktop window, under a
// display (or run again under xvfb-run): the embedded page, signed in on
// the embedded service, shows a task imported from a stand-in for Asana.
// A click on its bar lays the pane over the page at the placeholder's
// rectangle; a confirmation card over the pane hides it and Escape brings
// it back; Escape then closes it; and the pane's page reaches no message
// handler of ours. The pointer and the keys reach the page as GTK hands the
// window's input to its views. The pane shows a local page in place of
// Asana's, so nothing here reaches Asana.

#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/setup.hh"
#include "asana/asana_state.hh"
#include "asana/token_file.hh"
#include "asana_test_support.hh"
#include "support/main_window_fixture.hh"
#include "shell/asana_pane.hh"
#include "shell/embedded_assets.hh"
#include "shell/embedded_service.hh"
#include "shell/export_choice.hh"
#include "shell/main_thread.hh"
#include "shell/main_window.hh"
#include "shell/opener.hh"
#include "shell/updater.hh"
#include "support/app_fixture.hh"
#include "support/temp_dir.hh"
#include "support/window_test.hh"

namespace tidemarrow::shell {
namespace {

using dispatch::PaneBounds;
using nlohmann::json;
using testing::run_script;
using testing::spin_until;

constexpr const char* kTaskGid = "1209876543210";
constexpr const char* kTaskTitle = "Quarterly pane review";
constexpr std::int64_t kDayMs = 86400000;

// The window's pane host as the page's pane commands reach it: what the
// page asked for is recorded, and a local page stands in for Asana's.
class LocalPaneHost final : public dispatch::WindowHost {
 public:
  LocalPaneHost(dispatch::WindowHost& window, std::string local_page) : window_(window), local_page_(std::move(local_page)) {}

  Status open_asana_pane(std::string_view url, const PaneBounds& bounds) override {
    {
      std::lock_guard lock(mutex_);
      opened_.emplace_back(url);
      bounds_ = bounds;
    }
    return window_.open_asana_pane(local_page_, bounds);
  }
  Status set_asana_pane_bounds(const PaneBounds& bounds) override {
    {
      std::lock_guard lock(mutex_);
      bounds_ = bounds;
    }
    return window_.set_asana_pane_bounds(bounds);
  }
  Status set_asana_pane_visible(bool visible) override {
    {
      std::lock_guard lock(mutex_);
      visibilities_.push_back(visible);
    }
    return window_.set_asana_pane_visible(visible);
  }
  Status close_asana_pane() override {
    {
      std::lock_guard lock(mutex_);
      ++closes_;
    }
    return window_.close_asana_pane();
  }

  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  PaneBounds bounds() const {
    std::lock_guard lock(mutex_);
    return bounds_;
  }
  std::vector<bool> visibilities() const {
    std::lock_guard lock(mutex_);
    return visibilities_;
  }
  int closes() const {
    std::lock_guard lock(mutex_);
    return closes_;
  }

 private:
  dispatch::WindowHost& window_;
  const std::string local_page_;
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  PaneBounds bounds_{};
  std::vector<bool> visibilities_;
  int closes_ = 0;
};

using testing::placed;
using testing::RecordingLauncher;

// A date of the app's calendar, as Asana writes due dates.
std::string date_of(std::int64_t zoned_ms) {
  const std::chrono::year_month_day day{std::chrono::sys_days{std::chrono::days{zoned_ms / kDayMs}}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return text;
}

// A selector's first element as the page lays it out: its box in CSS
// pixels of the viewport, or nothing.
struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
  double x() const { return (left + right) / 2; }
  double y() const { return (top + bottom) / 2; }
};
std::optional<Box> box_of(WebKitWebView* view, const std::string& selector) {
  const std::string text = run_script(view, "const el = document.querySelector(" + json(selector).dump() +
                                                "); if (!el) return 'none';\n"
                                                "const r = el.getBoundingClientRect();\n"
                                                "return JSON.stringify([r.left, r.top, r.right, r.bottom]);");
  if (!json::accept(text)) return std::nullopt;
  const json edges = json::parse(text);
  return Box{edges[0], edges[1], edges[2], edges[3]};
}

// The rectangle the page gives the shell for a box: whole pixels, edges
// rounded.
PaneRectangle rounded(const Box& box) {
  const int x = static_cast<int>(std::lround(box.left));
  const int y = static_cast<int>(std::lround(box.top));
  return PaneRectangle{x, y, static_cast<int>(std::lround(box.right)) - x, static_cast<int>(std::lround(box.bottom)) - y};
}


// The pointer and the keyboard as GTK hands them to the window's widgets
// (GTK reads the pointer through the X input extension, which events sent
// to the display's windows do not reach): a move to a point of the page and
// a press and release of the primary button there; Escape to the window,
// which gives it to the focused view.
GdkDevice* seat_device(bool keyboard) {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  return keyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat);
}

void send_pointer(WebKitWebView* page, GdkEventType type, double x, double y) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(page));
  GdkEvent* event = gdk_event_new(type);
  int root_x = 0, root_y = 0;
  gdk_window_get_root_coords(window, static_cast<int>(x), static_cast<int>(y), &root_x, &root_y);
  if (type == GDK_MOTION_NOTIFY) {
    event->motion.window = GDK_WINDOW(g_object_ref(window));
    event->motion.send_event = TRUE;
    event->motion.time = GDK_CURRENT_TIME;
    event->motion.x = x;
    event->motion.y = y;
    event->motion.x_root = root_x;
    event->motion.y_root = root_y;
  } else {
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.x_root = root_x;
    event->button.y_root = root_y;
    event->button.button = 1;
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
  }
  gdk_event_set_device(event, seat_device(false));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void click_at(WebKitWebView* page, double x, double y) {
  send_pointer(page, GDK_MOTION_NOTIFY, x, y);
  send_pointer(page, GDK_BUTTON_PRESS, x, y);
  send_pointer(page, GDK_BUTTON_RELEASE, x, y);
}

void press_escape(WebKitWebView* page) {
  gtk_widget_grab_focus(GTK_WIDGET(page));
  GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(page)));
  g_autofree GdkKeymapKey* keys = nullptr;
  gint n_keys = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), GDK_KEY_Escape, &keys, &n_keys);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = GDK_KEY_Escape;
    event->key.hardware_keycode = n_keys > 0 ? static_cast<guint16>(keys[0].keycode) : 9;
    gdk_event_set_device(event, seat_device(true));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

std::string page_of(const json& answer) { return R"({"data":)" + answer.dump() + R"(,"next_page":null})"; }

void run_page_pane() {
  mark_main_thread();
  testing::TempDir dir;
  std::ofstream(dir / "task.html") << "<!doctype html><title>task</title><body>The task's page</body>";
  const std::string local_task = "file://" + (dir / "task.html").string();

  // The command core on a stand-in for Asana, with one task of Pat's imported.
  testing::FakeAsanaServer asana;
  testing::RecordedWaits waits;
  std::ostringstream notices;
  SetupOptions setup = testing::test_setup_options(dir / "data", notices, std::string(testing::kTestInitialPassword));
  setup.async_threads = 2;
  setup.commands.asana.connection = testing::fake_connection(asana, waits);
  Result<std::unique_ptr<AppCore>> made = setup_app(setup);
  ASSERT_TRUE(made.ok()) << made.error_text();
  AppCore& core = *made.value();
  ASSERT_TRUE(asana::save_token_file(asana::TokenVault(*core.states().find<AsanaState>(), asana::Keyring::None), "tok", "Ana").ok());
  const auto local_call = [&](const std::string& name, const json& args) {
    return core.dispatcher().call_and_wait(name, dispatch::Arguments::from_text(args.dump()),
                                           core.local_context());
  };
  ASSERT_TRUE(local_call("auth_login", {{"login", "ana"}, {"password", std::string(testing::kTestInitialPassword)}}).ok());
  const std::int64_t now = core.local_context().clock().ms();
  asana.reply_json("GET", "/tasks", 200,
                   page_of(json::array({{{"gid", kTaskGid}, {"name", kTaskTitle}, {"due_on", date_of(now + 2 * kDayMs)}}})));
  asana.reply_json("GET", "/tasks", 200, page_of(json::array({{{"gid", kTaskGid}}})));
  // The pane looks the task up now and then, and once as it closes: open, still Pat's.
  for (int i = 0; i < 10; ++i) {
    asana.reply_json("GET", std::string("/tasks/") + kTaskGid, 200,
                     R"({"data":{"gid":")" + std::string(kTaskGid) + R"(","completed":false,"assignee":{"gid":"1200","name":"Pat"}}})");
  }
  dispatch::Reply imported = local_call(
      "asana_import", {{"workspaceGid", "w"}, {"people", json::array({{{"gid", "1200"}, {"name", "Pat"}}})}, {"nowMs", now}});
  ASSERT_TRUE(imported.ok()) << imported.error_text();
  std::string slot_id;
  const json answer = json::parse(imported->text);
  for (const json& s : answer["timeline"]["slots"]) {
    if (s["asanaGid"] == kTaskGid) slot_id = s["id"];
  }
  ASSERT_FALSE(slot_id.empty()) << imported->text;

  // The window as the desktop app makes it, the page's pane commands going
  // through the core to the window's pane.
  GRef<GtkApplication> app = testing::registered_app("com.quenvoral.app.panepage");
  auto launcher = std::make_shared<RecordingLauncher>();
  auto window = testing::make_test_window(app.get(), dir / "webview", launcher);
  Result<std::unique_ptr<server::HttpService>> service = start_embedded_service(core, window->page_events());
  ASSERT_TRUE(service.ok()) << service.error_text();
  LocalPaneHost host(window->pane(), local_task);
  PageOptions page_options;
  page_options.service_url = service.value()->base_url();
  page_options.dispatcher = &core.dispatcher();
  page_options.context = [&core, &host](dispatch::WindowHost*) {
    return core.local_context(&host);
  };
  WebKitWebView* page = window->view();
  window->load_page(std::move(page_options));
  const auto page_loaded = [&] { return !webkit_web_view_is_loading(page) && webkit_web_view_get_uri(page) != nullptr; };
  ASSERT_TRUE(spin_until(page_loaded));

  // Ana signs in on the service (the sign-in screen has tests of its own),
  // with hours shown so that the task's bar is wide enough to click.
  const std::string signed_in = run_script(
      page, "const base = window.__tidemarrowServiceUrl;\n"
            "const call = (name, args, token) => fetch(base + '/api/invoke/' + name, {method: 'POST', headers: "
            "Object.assign({'Content-Type': 'application/json'}, token ? {Authorization: 'Bearer ' + token} : {}), "
            "body: JSON.stringify(args)});\n"
            "const login = await call('auth_login', {login: 'ana', password: '" +
                std::string(testing::kTestInitialPassword) +
                "'});\n"
                "const token = login.headers.get('x-session-token');\n"
                "if (!token) return 'no token: ' + await login.text();\n"
                "await call('auth_set_show_hours', {value: true}, token);\n"
                "localStorage.setItem('tidemarrow.sessionToken', token);\n"
                "return 'ok';");
  ASSERT_EQ(signed_in, "ok");
  webkit_web_view_reload(page);
  const std::string bar = "[data-slot-bar][data-slot-id=\"" + slot_id + "\"]";
  ASSERT_TRUE(spin_until([&] { return box_of(page, bar).has_value(); }))
      << run_script(page, "return document.body.innerText.slice(0, 400);");

  // The search brings the task into the middle of the track: its text is
  // typed, and Enter pressed once the page has taken the text (again now and
  // then, until the view has gone there).
  run_script(page, "const box = document.querySelector('input[aria-label=\"Search tasks\"]');\n"
                   "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(box, " +
                       json(std::string(kTaskTitle)).dump() +
                       ");\n"
                       "box.dispatchEvent(new Event('input', {bubbles: true}));\n"
                       "return 0;");
  const auto press_enter = [&] {
    run_script(page, "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));\n"
                     "document.querySelector('input[aria-label=\"Search tasks\"]')"
                     ".dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));\n"
                     "return 0;");
  };
  // The view glides there: the bar is clicked once it has stood still a while.
  std::optional<Box> track;
  std::optional<Box> task;
  std::optional<Box> last;
  auto still_since = std::chrono::steady_clock::now();
  auto entered = still_since - std::chrono::seconds(10);
  ASSERT_TRUE(spin_until([&] {
    if (std::chrono::steady_clock::now() - entered > std::chrono::seconds(3)) {
      press_enter();
      entered = std::chrono::steady_clock::now();
    }
    track = box_of(page, "[data-row-track]");
    task = box_of(page, bar);
    if (!task || !last || task->left != last->left || task->top != last->top) still_since = std::chrono::steady_clock::now();
    last = task;
    const bool in_track =
        track && task && task->right - task->left > 8 && task->x() > track->left + 20 && task->x() < track->right - 20;
    return in_track && std::chrono::steady_clock::now() - still_since > std::chrono::milliseconds(800);
  })) << "the task's bar does not stand still in the track";

  // A click on the bar lays the pane over the placeholder's body.
  click_at(page, task->x(), task->y());
  ASSERT_TRUE(spin_until([&] { return window->pane().view() != nullptr && !host.opened().empty(); }));
  EXPECT_EQ(host.opened(), std::vector<std::string>{std::string("https://app.asana.com/0/0/") + kTaskGid + "/f"});
  WebKitWebView* pane = window->pane().view();
  ASSERT_TRUE(spin_until([&] {
    return !webkit_web_view_is_loading(pane) && webkit_web_view_get_uri(pane) != nullptr &&
           webkit_web_view_get_uri(pane) == local_task;
  }));
  std::optional<Box> body;
  ASSERT_TRUE(spin_until([&] {
    body = box_of(page, "[data-asana-pane-body]");
    return body && placed(pane, page) == rounded(*body);
  })) << "placed at " << placed(pane, page).x << "," << placed(pane, page).y << " " << placed(pane, page).width << "x"
      << placed(pane, page).height;
  EXPECT_GT(rounded(*body).width, 300);
  EXPECT_GT(rounded(*body).height, 300);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(pane)));

  // The page has the channel; the pane's page has none of ours, nor the page's storage.
  EXPECT_EQ(run_script(page, "return typeof window.webkit.messageHandlers.tidemarrow;"), "object");
  EXPECT_EQ(run_script(pane, "return typeof (window.webkit && window.webkit.messageHandlers && "
                             "window.webkit.messageHandlers.tidemarrow);"),
            "undefined");
  EXPECT_EQ(run_script(pane, "return String(localStorage.getItem('tidemarrow.sessionToken'));"), "null");

  // The delete question over the pane hides it; Escape takes the card away
  // and brings the pane back.
  const std::optional<Box> remove = box_of(page, "[data-asana-pane] button[aria-label=\"Delete\"]");
  ASSERT_TRUE(remove.has_value());
  click_at(page, remove->x(), remove->y());
  ASSERT_TRUE(spin_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(pane)); })) << "the card did not hide the pane";
  EXPECT_EQ(run_script(page, "return String(document.body.innerText.includes('Delete this task'));"), "true");
  EXPECT_EQ(host.visibilities(), std::vector<bool>{false});
  press_escape(page);
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_visible(GTK_WIDGET(pane)); })) << "the pane did not come back";
  EXPECT_EQ(host.visibilities(), (std::vector<bool>{false, true}));
  EXPECT_EQ(host.closes(), 0);
  EXPECT_EQ(window->pane().view(), pane);

  // Escape with nothing over the pane closes it.
  press_escape(page);
  ASSERT_TRUE(spin_until([&] { return window->pane().view() == nullptr; })) << "Escape did not close the pane";
  EXPECT_EQ(host.closes(), 1);
  EXPECT_TRUE(launcher->launched.empty());
  // The task is still there: closing deletes nothing.
  dispatch::Reply after = local_call("get_timeline", json::object());
  ASSERT_TRUE(after.ok()) << after.error_text();
  EXPECT_NE(after->text.find(slot_id), std::string::npos);

  window->destroy();
  service.value()->stop();
  window.reset();
}

TEST(AsanaPaneFromThePage, ABarOpensThePaneAtThePlaceholderADialogHidesItEscapeClosesIt) {
  if (embedded_assets().empty()) GTEST_SKIP() << "the page is not built into this program";
  if (testing::on_a_display()) run_page_pane();
}

}  // namespace
}  // namespace tidemarrow::shell
