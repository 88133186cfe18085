#pragma once
// What the tests that open the desktop window share: a GTK application to
// hang it on, the window made as the app makes it (no update ever fetched,
// links handed to a recorder instead of the system browser), and where the
// Asana pane lies over the page.

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/asana_pane.hh"
#include "shell/export_choice.hh"
#include "shell/gobject_holders.hh"
#include "shell/main_window.hh"
#include "shell/opener.hh"
#include "shell/updater.hh"

namespace tidemarrow::testing {

// Keeps every address the window hands to the system browser.
class RecordingLauncher final : public shell::UriLauncher {
 public:
  Status launch(const std::string& uri) override {
    launched.push_back(uri);
    return {};
  }
  std::vector<std::string> launched;
};

// A registered application under `id`; not unique, so test runs side by side
// do not hand their windows to each other.
inline shell::GRef<GtkApplication> registered_app(const char* id) {
  auto app = shell::GRef<GtkApplication>::adopt(gtk_application_new(id, G_APPLICATION_NON_UNIQUE));
  g_autoptr(GError) error = nullptr;
  EXPECT_TRUE(g_application_register(G_APPLICATION(app.get()), nullptr, &error))
      << (error != nullptr ? error->message : "");
  return app;
}

inline std::unique_ptr<shell::MainWindow> make_test_window(GtkApplication* app, const std::filesystem::path& storage,
                                                           std::shared_ptr<shell::UriLauncher> launcher) {
  shell::MainWindowOptions options;
  options.storage_dir = storage;
  options.updater = std::make_shared<shell::Updater>(shell::UpdaterSettings{}, std::make_shared<shell::CurlFetcher>(),
                                                     "0.2.1");
  options.exports = std::make_shared<shell::ExportChoices>();
  options.launcher = std::move(launcher);
  return std::make_unique<shell::MainWindow>(app, std::move(options));
}

// Where the pane sits on the page (the main web view), and its size.
inline shell::PaneRectangle placed(WebKitWebView* pane, WebKitWebView* page) {
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(pane), GTK_WIDGET(page), 0, 0, &x, &y);
  GtkAllocation size;
  gtk_widget_get_allocation(GTK_WIDGET(pane), &size);
  return shell::PaneRectangle{x, y, size.width, size.height};
}

}  // namespace tidemarrow::testing
