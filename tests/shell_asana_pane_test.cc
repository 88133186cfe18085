// The Asana pane: its rectangle in whole pixels, and, under a display (or
// run again under xvfb-run), the pane as the window lays it over the page.
// Its pages are local files: nothing here reaches Asana.

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/asana_pane.hh"
#include "shell/export_choice.hh"
#include "shell/main_thread.hh"
#include "shell/main_window.hh"
#include "shell/opener.hh"
#include "shell/updater.hh"
#include "support/main_window_fixture.hh"
#include "support/temp_dir.hh"
#include "support/window_test.hh"

namespace tidemarrow::shell {
namespace {

using dispatch::PaneBounds;

TEST(AsanaPaneRectangle, RoundsToWholePixelsKeepsThePositionAndFloorsEachSizeAtOne) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    PaneBounds bounds;
    PaneRectangle expected;
  };
  const std::vector<Case> cases = {
      {{30.4, 40.6, 300, 200}, {30, 41, 300, 200}},
      {{-12.5, -3.2, 0, 0}, {-13, -3, 1, 1}},
      {{0, 0, 0.4, 1.6}, {0, 0, 1, 2}},
      {{5, 5, -20, -0.1}, {5, 5, 1, 1}},
      {{kNaN, kNaN, kNaN, kNaN}, {0, 0, 1, 1}},
      {{kInf, -kInf, kInf, -kInf}, {0, 0, 1, 1}},
      {{1e300, -1e300, 1e300, 1e12}, {1000000, -1000000, 1000000, 1000000}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pane_rectangle(c.bounds), c.expected)
        << c.bounds.x << "," << c.bounds.y << " " << c.bounds.width << "x" << c.bounds.height;
  }
}

// ---- under a display ------------------------------------------------------------

using testing::placed;
using testing::RecordingLauncher;
using testing::run_script;
using testing::spin_until;


int overlay_layers(MainWindow& window) {
  GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(window.view()));
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(overlay));
  return static_cast<int>(g_list_length(children));
}

std::string file_page(const std::filesystem::path& path, const std::string& title) {
  std::ofstream(path) << "<!doctype html><title>" << title << "</title><body>" << title << "</body>";
  return "file://" + path.string();
}

bool loaded(WebKitWebView* view, const std::string& uri) {
  const char* now = webkit_web_view_get_uri(view);
  return !webkit_web_view_is_loading(view) && now != nullptr && now == uri;
}

// Runs `before` once, as the first thing when a web view's page is next
// ready to show: ahead of the view's own handlers.
class BeforeReadyToShow {
 public:
  explicit BeforeReadyToShow(std::function<void()> before)
      : before_(std::move(before)), signal_(g_signal_lookup("ready-to-show", WEBKIT_TYPE_WEB_VIEW)) {
    hook_ = g_signal_add_emission_hook(signal_, 0, &BeforeReadyToShow::run, this, nullptr);
  }
  ~BeforeReadyToShow() { g_signal_remove_emission_hook(signal_, hook_); }
  BeforeReadyToShow(const BeforeReadyToShow&) = delete;
  BeforeReadyToShow& operator=(const BeforeReadyToShow&) = delete;
  int seen() const { return seen_; }

 private:
  static gboolean run(GSignalInvocationHint*, guint, const GValue*, gpointer self) {
    auto* me = static_cast<BeforeReadyToShow*>(self);
    if (me->seen_++ == 0) me->before_();
    return TRUE;
  }
  std::function<void()> before_;
  guint signal_;
  gulong hook_ = 0;
  int seen_ = 0;
};

// The pane's requests (its pop-ups' among them) meet a closed port: a
// sign-in page asked for here never loads from anywhere.
void keep_off_the_network(WebKitWebView* pane) {
  g_autoptr(WebKitNetworkProxySettings) proxy = webkit_network_proxy_settings_new("http://127.0.0.1:9", nullptr);
  webkit_website_data_manager_set_network_proxy_settings(webkit_web_view_get_website_data_manager(pane),
                                                        WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
  webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(pane), TRUE);
}

// Asks the pane's page for a sign-in pop-up (a host that opens inside the
// app), without waiting on a page that may be gone by then.
void ask_for_sign_in_popup(WebKitWebView* pane) {
  webkit_web_view_evaluate_javascript(pane, "window.open('https://accounts.google.com/signin'); 0;", -1, nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

int visible_toplevels() {
  int shown = 0;
  g_autoptr(GList) toplevels = gtk_window_list_toplevels();
  for (GList* at = toplevels; at != nullptr; at = at->next) shown += gtk_widget_get_visible(GTK_WIDGET(at->data)) ? 1 : 0;
  return shown;
}

void run_pane_under_display() {
  mark_main_thread();
  testing::TempDir dir;
  GRef<GtkApplication> app = testing::registered_app("com.quenvoral.app.panetest");
  auto launcher = std::make_shared<RecordingLauncher>();
  auto window = testing::make_test_window(app.get(), dir / "webview", launcher);
  AsanaPaneHost& host = window->pane();
  const std::string first = file_page(dir / "first.html", "first");
  const std::string second = file_page(dir / "second.html", "second");

  // Opening lays the pane over the page at the rectangle.
  ASSERT_TRUE(host.open_asana_pane(first, PaneBounds{30.4, 40.6, 300, 200}).ok());
  WebKitWebView* pane = host.view();
  ASSERT_NE(pane, nullptr);
  EXPECT_STREQ(gtk_widget_get_name(GTK_WIDGET(pane)), "asana-pane");
  EXPECT_EQ(overlay_layers(*window), 2);
  ASSERT_TRUE(spin_until([&] { return loaded(pane, first); }));
  ASSERT_TRUE(spin_until([&] { return placed(pane, window->view()) == PaneRectangle{30, 41, 300, 200}; }))
      << placed(pane, window->view()).x << "," << placed(pane, window->view()).y;

  // Its own storage and no channel of ours: none of the page's message
  // handlers is reachable from the pane's page.
  EXPECT_NE(webkit_web_view_get_context(pane), webkit_web_view_get_context(window->view()));
  EXPECT_NE(webkit_web_view_get_user_content_manager(pane), webkit_web_view_get_user_content_manager(window->view()));
  EXPECT_EQ(run_script(pane, "return String(window.webkit === undefined || window.webkit.messageHandlers === undefined || "
                         "window.webkit.messageHandlers.tidemarrow === undefined);"),
            "true");

  // Moving from a command's worker thread: negative positions pass, sizes
  // below one become one.
  std::atomic<bool> moved{false};
  Status move_status;
  std::thread mover([&] {
    move_status = host.set_asana_pane_bounds(PaneBounds{-10, 5, 0, 0.4});
    moved = true;
  });
  ASSERT_TRUE(spin_until([&] { return moved.load(); }));
  mover.join();
  EXPECT_TRUE(move_status.ok());
  ASSERT_TRUE(spin_until([&] { return placed(pane, window->view()) == PaneRectangle{-10, 5, 1, 1}; }));

  // Hidden and shown again, without moving.
  ASSERT_TRUE(host.set_asana_pane_visible(false).ok());
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(pane)));
  ASSERT_TRUE(spin_until([&] { return !gtk_widget_get_mapped(GTK_WIDGET(pane)); }));
  ASSERT_TRUE(host.set_asana_pane_visible(true).ok());
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(pane)); }));

  // Opening again re-uses the pane: a new page and place, shown.
  ASSERT_TRUE(host.set_asana_pane_visible(false).ok());
  ASSERT_TRUE(host.open_asana_pane(second, PaneBounds{100, 50, 640, 480}).ok());
  EXPECT_EQ(host.view(), pane);
  EXPECT_EQ(overlay_layers(*window), 2);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(pane)));
  ASSERT_TRUE(spin_until([&] { return loaded(pane, second); }));
  ASSERT_TRUE(spin_until([&] { return placed(pane, window->view()) == PaneRectangle{100, 50, 640, 480}; }));

  // The pane's page leaving for another site, or asking for a window on
  // one, hands the address to the browser and stays where it is; a local
  // file never opens anywhere.
  webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(pane), TRUE);
  run_script(pane, "window.open('https://example.org/popup'); return 0;");
  ASSERT_TRUE(spin_until([&] { return launcher->launched.size() == 1; }));
  EXPECT_EQ(launcher->launched.back(), "https://example.org/popup");
  const auto follow = [&](const std::string& href) {
    run_script(pane, "const a = document.createElement('a'); a.href = '" + href + "'; document.body.append(a); a.click(); return 0;");
  };
  follow("https://app.asana.com.example.org/away");
  ASSERT_TRUE(spin_until([&] { return launcher->launched.size() == 2; }));
  EXPECT_EQ(launcher->launched.back(), "https://app.asana.com.example.org/away");
  follow(first);
  ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(pane); }));
  EXPECT_EQ(launcher->launched.size(), 2u);
  // What the pane shows is still the second page.
  EXPECT_EQ(run_script(pane, "return document.title + ' ' + location.href;"), "second " + second);
  EXPECT_EQ(visible_toplevels(), 1) << "a pop-up opened inside the app";

  // A sign-in cookie is kept in the pane's own storage.
  WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(webkit_web_view_get_context(pane));
  g_autoptr(SoupCookie) cookie = soup_cookie_new("session", "kept", "app.asana.com", "/", 3600 * 24);
  soup_cookie_set_secure(cookie, TRUE);
  bool added = false;
  webkit_cookie_manager_add_cookie(
      cookies, cookie, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer flag) {
        *static_cast<bool*>(flag) = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
      },
      &added);
  ASSERT_TRUE(spin_until([&] { return added; }));

  // A pop-up that has not shown yet when its pane closes is dropped unseen.
  keep_off_the_network(pane);
  {
    BeforeReadyToShow closing([&] { EXPECT_TRUE(host.close_asana_pane().ok()); });
    ask_for_sign_in_popup(pane);
    ASSERT_TRUE(spin_until([&] { return closing.seen() > 0; }));
    spin_until([] { return false; }, std::chrono::seconds(1));
  }
  EXPECT_EQ(host.view(), nullptr);
  EXPECT_EQ(visible_toplevels(), 1) << "a pop-up of a closed pane showed";
  EXPECT_EQ(launcher->launched.size(), 2u);
  ASSERT_TRUE(host.open_asana_pane(second, PaneBounds{100, 50, 640, 480}).ok());
  pane = host.view();
  ASSERT_TRUE(spin_until([&] { return loaded(pane, second); }));

  // Closing removes the pane; closing again and moving nothing are fine.
  ASSERT_TRUE(host.close_asana_pane().ok());
  EXPECT_EQ(host.view(), nullptr);
  EXPECT_EQ(overlay_layers(*window), 1);
  EXPECT_TRUE(host.close_asana_pane().ok());
  EXPECT_TRUE(host.set_asana_pane_bounds(PaneBounds{1, 1, 10, 10}).ok());
  EXPECT_TRUE(host.set_asana_pane_visible(true).ok());
  EXPECT_EQ(host.view(), nullptr);

  // Once the window is gone, the pane cannot open.
  window->destroy();
  EXPECT_EQ(host.open_asana_pane(first, PaneBounds{0, 0, 10, 10}).error_text(), "No main window");
  window.reset();

  // The next run of the app finds the cookie in the pane.
  window = testing::make_test_window(app.get(), dir / "webview", launcher);
  ASSERT_TRUE(window->pane().open_asana_pane(first, PaneBounds{0, 0, 10, 10}).ok());
  WebKitWebView* again = window->pane().view();
  ASSERT_NE(again, nullptr);
  struct Found {
    bool done = false;
    std::vector<std::string> names;
  } found;
  webkit_cookie_manager_get_cookies(
      webkit_web_context_get_cookie_manager(webkit_web_view_get_context(again)), "https://app.asana.com/", nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Found*>(data);
        GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        for (GList* at = list; at != nullptr; at = at->next) {
          auto* one = static_cast<SoupCookie*>(at->data);
          out->names.push_back(std::string(soup_cookie_get_name(one)) + "=" + soup_cookie_get_value(one));
        }
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        out->done = true;
      },
      &found);
  ASSERT_TRUE(spin_until([&] { return found.done; }));
  EXPECT_EQ(found.names, std::vector<std::string>{"session=kept"});
  EXPECT_TRUE(std::filesystem::exists(dir / "webview" / "asana-pane" / std::string(kAsanaPaneCookiesFile)));

  // The window going while a pop-up has not shown yet: the pop-up finds
  // neither the pane nor its host, and goes unseen.
  keep_off_the_network(again);
  {
    BeforeReadyToShow going([&] { window.reset(); });
    ask_for_sign_in_popup(again);
    ASSERT_TRUE(spin_until([&] { return going.seen() > 0; }));
    spin_until([] { return false; }, std::chrono::seconds(1));
  }
  EXPECT_TRUE(window == nullptr);
  EXPECT_EQ(visible_toplevels(), 0) << "a pop-up outlived its window";
}

TEST(AsanaPaneWindow, LaysThePaneOverThePageHidesMovesClosesAndKeepsItsSignIn) {
  if (testing::on_a_display()) run_pane_under_display();
}

}  // namespace
}  // namespace tidemarrow::shell
