#pragma once
// What the window tests share: a display to run on (without one, the test
// runs again in a child under xvfb-run, whose outcome it takes; with
// neither it is skipped), the main loop run until a condition holds, and
// script run in a web view. Header only: just the window tests link GTK.

#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace tidemarrow::testing {

// Set in the child's environment: it has a display, or skips.
inline constexpr const char* kUnderXvfbEnv = "TIDEMARROW_TEST_UNDER_XVFB";

namespace window_detail {

inline void run_again_under_xvfb() {
  if (std::getenv(kUnderXvfbEnv) != nullptr || std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no display and no xvfb-run";
  }
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  g_autofree char* self = g_file_read_link("/proc/self/exe", nullptr);
  ASSERT_NE(self, nullptr);
  // WebKit's own allocations are not ours to chase: leak checking is off there.
  std::string command = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ";
  command += std::string(kUnderXvfbEnv) + "=1 xvfb-run -a -s '-screen 0 1600x1000x24' ";
  command += "'" + std::string(self) + "' --gtest_filter=" + test->test_suite_name() + "." + test->name();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << command;
  EXPECT_EQ(WEXITSTATUS(status), 0) << command;
}

}  // namespace window_detail

// True when the calling test goes on here, GTK ready on a display.
// Otherwise the test's outcome is already that of its run under xvfb-run,
// or a skip, and the caller returns at once.
inline bool on_a_display() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    window_detail::run_again_under_xvfb();
    return false;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    [] { GTEST_SKIP() << "the display cannot be opened"; }();
    return false;
  }
  return true;
}

// Runs the main loop until `done` holds; false when it did not within the
// bound (a page that never loads fails the test instead of hanging it).
inline bool spin_until(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(60)) {
  const auto give_up = std::chrono::steady_clock::now() + bound;
  const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < give_up) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

// Runs an async function body in the view's page and returns its result as
// text ("error: …" when it threw).
inline std::string run_script(WebKitWebView* view, const std::string& body) {
  struct Outcome {
    bool done = false;
    std::string text;
  } outcome;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue) value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          out->text = std::string("error: ") + (error != nullptr ? error->message : "?");
        } else {
          g_autofree char* text = jsc_value_to_string(value);
          out->text = text != nullptr ? text : "";
        }
        out->done = true;
      },
      &outcome);
  EXPECT_TRUE(spin_until([&] { return outcome.done; })) << body;
  return outcome.text;
}

}  // namespace tidemarrow::testing
