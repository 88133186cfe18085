#include "shell/asana_pane.hh"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "shell/opener.hh"

namespace tidemarrow::shell {
namespace {

int logical(double value, int at_least) {
  if (!std::isfinite(value)) return at_least;
  return std::max(at_least, static_cast<int>(std::lround(std::clamp(value, -1e6, 1e6))));
}

}  // namespace

AsanaPaneHost::AsanaPaneHost(GtkOverlay* overlay, std::filesystem::path storage_dir, UriLauncher& launcher)
    : overlay_(overlay), storage_dir_(std::move(storage_dir)), launcher_(launcher), calls_(std::string(dispatch::kNoMainWindow)) {
  g_object_add_weak_pointer(G_OBJECT(overlay_), reinterpret_cast<gpointer*>(&overlay_));
}

AsanaPaneHost::~AsanaPaneHost() {
  calls_.close();
  if (pane_ != nullptr) {
    g_signal_handlers_disconnect_by_data(pane_, this);
    g_object_remove_weak_pointer(G_OBJECT(pane_), reinterpret_cast<gpointer*>(&pane_));
  }
  if (overlay_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(overlay_), reinterpret_cast<gpointer*>(&overlay_));
}

void AsanaPaneHost::close_window() { calls_.close(); }

void AsanaPaneHost::place(const dispatch::PaneBounds& bounds) {
  gtk_widget_set_margin_start(GTK_WIDGET(pane_), logical(bounds.x, 0));
  gtk_widget_set_margin_top(GTK_WIDGET(pane_), logical(bounds.y, 0));
  gtk_widget_set_size_request(GTK_WIDGET(pane_), logical(bounds.width, 1), logical(bounds.height, 1));
}

Status AsanaPaneHost::open_on_main(const std::string& url, const dispatch::PaneBounds& bounds) {
  if (overlay_ == nullptr) return make_error(std::string(dispatch::kNoMainWindow));
  if (pane_ == nullptr) {
    if (!context_) {
      const std::string data = (storage_dir_ / "data").string();
      const std::string cache = (storage_dir_ / "cache").string();
      g_autoptr(WebKitWebsiteDataManager) storage = webkit_website_data_manager_new(
          "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
      context_ = GRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(storage));
    }
    pane_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_.get()));
    g_object_add_weak_pointer(G_OBJECT(pane_), reinterpret_cast<gpointer*>(&pane_));
    gtk_widget_set_name(GTK_WIDGET(pane_), std::string(kAsanaPaneLabel).c_str());
    gtk_widget_set_halign(GTK_WIDGET(pane_), GTK_ALIGN_START);
    gtk_widget_set_valign(GTK_WIDGET(pane_), GTK_ALIGN_START);
    // A page the pane wants in a new window opens in the system browser.
    g_signal_connect(pane_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer self) -> GtkWidget* {
                       WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                       (void)open_outside(static_cast<AsanaPaneHost*>(self)->launcher_,
                                          webkit_uri_request_get_uri(request), LinkUse::Navigation);
                       return nullptr;
                     }),
                     this);
    gtk_overlay_add_overlay(overlay_, GTK_WIDGET(pane_));
  }
  place(bounds);
  webkit_web_view_load_uri(pane_, url.c_str());
  gtk_widget_show(GTK_WIDGET(pane_));
  return {};
}

Status AsanaPaneHost::open_asana_pane(std::string_view url, const dispatch::PaneBounds& bounds) {
  // Whether the address belongs to Asana is the command's rule; the pane
  // itself only ever shows web pages.
  if (!url.starts_with("https://")) return make_error("Not a web address");
  return calls_.call([this, url = std::string(url), bounds] { return open_on_main(url, bounds); });
}

Status AsanaPaneHost::set_asana_pane_bounds(const dispatch::PaneBounds& bounds) {
  return calls_.call([this, bounds]() -> Status {
    if (pane_ != nullptr) place(bounds);
    return {};
  });
}

Status AsanaPaneHost::set_asana_pane_visible(bool visible) {
  return calls_.call([this, visible]() -> Status {
    if (pane_ != nullptr) gtk_widget_set_visible(GTK_WIDGET(pane_), visible);
    return {};
  });
}

Status AsanaPaneHost::close_asana_pane() {
  return calls_.call([this]() -> Status {
    if (pane_ != nullptr) gtk_widget_destroy(GTK_WIDGET(pane_));  // the weak pointer clears pane_
    return {};
  });
}

}  // namespace tidemarrow::shell
