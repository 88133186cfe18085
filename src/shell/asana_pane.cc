#include "shell/asana_pane.hh"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/commands/window_commands.hh"
#include "shell/opener.hh"

namespace tidemarrow::shell {
namespace {

// Far beyond any screen, and well inside what GTK's sizes can hold.
constexpr double kLargestLogical = 1e6;

int whole(double value, int at_least) {
  if (!std::isfinite(value)) return at_least > 0 ? at_least : 0;
  return std::max(at_least, static_cast<int>(std::lround(std::clamp(value, -kLargestLogical, kLargestLogical))));
}

constexpr int kPopupWidth = 520;
constexpr int kPopupHeight = 640;

}  // namespace

PaneRectangle pane_rectangle(const dispatch::PaneBounds& bounds) {
  constexpr int kNoFloor = -static_cast<int>(kLargestLogical);
  return PaneRectangle{whole(bounds.x, kNoFloor), whole(bounds.y, kNoFloor), whole(bounds.width, 1),
                       whole(bounds.height, 1)};
}

struct PaneSignals {
  // The overlay asks where each of its layers goes: the pane at its
  // rectangle, whatever its own size wishes (negative positions included).
  static gboolean child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* out, gpointer data) {
    auto* host = static_cast<AsanaPaneHost*>(data);
    if (host->pane_ == nullptr || child != GTK_WIDGET(host->pane_)) return FALSE;
    out->x = host->rectangle_.x;
    out->y = host->rectangle_.y;
    out->width = host->rectangle_.width;
    out->height = host->rectangle_.height;
    return TRUE;
  }

  using WeakOrigin = std::weak_ptr<AsanaPaneHost::PopupOrigin>;

  // Each of a pop-up's handlers holds a weak reference of its own, freed
  // with the handler.
  static void connect_weak(WebKitWebView* popup, const char* signal, GCallback handler, const WeakOrigin& origin) {
    g_signal_connect_data(popup, signal, handler, new WeakOrigin(origin),
                          [](gpointer data, GClosure*) { delete static_cast<WeakOrigin*>(data); }, GConnectFlags(0));
  }

  static AsanaPaneHost* host_of(gpointer weak_origin) {
    const std::shared_ptr<AsanaPaneHost::PopupOrigin> origin = static_cast<WeakOrigin*>(weak_origin)->lock();
    return origin ? origin->host : nullptr;
  }

  // A new window the pane (or one of its pop-ups) asks for: Asana's and the
  // sign-in services' open in a window of the app, sharing the pane's
  // storage and opener (a sign-in pop-up reports back to the page that
  // opened it); any other goes to the system browser and none opens here.
  static GtkWidget* open_popup(AsanaPaneHost& host, WebKitWebView* opener, WebKitNavigationAction* action) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string address = uri != nullptr ? uri : "";
    if (!commands::pane_keeps_inside(address)) {
      (void)open_outside(host.launcher_, address, LinkUse::Navigation);
      return nullptr;
    }
    WebKitWebView* popup = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(opener));
    connect_weak(popup, "create", G_CALLBACK(&PaneSignals::create_from_popup), host.popup_origin_);
    connect_weak(popup, "ready-to-show", G_CALLBACK(&PaneSignals::show_popup), host.popup_origin_);
    g_signal_connect(popup, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer) {
                       GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
                       gtk_widget_destroy(gtk_widget_is_toplevel(top) ? top : GTK_WIDGET(view));
                     }),
                     nullptr);
    return GTK_WIDGET(popup);
  }

  static GtkWidget* create_from_pane(WebKitWebView* opener, WebKitNavigationAction* action, gpointer host) {
    return open_popup(*static_cast<AsanaPaneHost*>(host), opener, action);
  }

  // A pop-up of a pane that has closed opens nothing more.
  static GtkWidget* create_from_popup(WebKitWebView* opener, WebKitNavigationAction* action, gpointer weak_origin) {
    AsanaPaneHost* host = host_of(weak_origin);
    return host != nullptr ? open_popup(*host, opener, action) : nullptr;
  }

  // A pop-up is shown once its page is ready, unless its pane has closed
  // meanwhile: then it goes unseen.
  static void show_popup(WebKitWebView* popup, gpointer weak_origin) {
    AsanaPaneHost* host = host_of(weak_origin);
    if (host == nullptr) {
      g_object_ref_sink(popup);
      gtk_widget_destroy(GTK_WIDGET(popup));
      g_object_unref(popup);
      return;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GdkRectangle asked{0, 0, 0, 0};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(popup), &asked);
    gtk_window_set_default_size(GTK_WINDOW(window), asked.width > 0 ? asked.width : kPopupWidth,
                                asked.height > 0 ? asked.height : kPopupHeight);
    // The pop-up belongs to the main window and goes with it.
    GtkWidget* main = host->overlay_ != nullptr ? gtk_widget_get_toplevel(GTK_WIDGET(host->overlay_)) : nullptr;
    if (main != nullptr && gtk_widget_is_toplevel(main)) {
      gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(main));
      gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(popup));
    gtk_widget_show_all(window);
  }

  // Whether the pane's own page may be `address`: the one it was told to
  // show, or a page that stays inside.
  static bool stays(const AsanaPaneHost& host, const std::string& address) {
    return address == host.opened_ || commands::pane_keeps_inside(address);
  }

  static gboolean refuse(AsanaPaneHost& host, WebKitPolicyDecision* decision, const std::string& address) {
    webkit_policy_decision_ignore(decision);
    (void)open_outside(host.launcher_, address, LinkUse::Navigation);
    return TRUE;
  }

  // The pane moving elsewhere: a followed link or a sent form leaving
  // Asana and the sign-in hosts goes to the browser before anything loads.
  // Other navigations (frames loading their content, scripts, redirects)
  // are judged by their answer, where the pane's own page is told apart
  // from its frames: another site never shows as the pane's page.
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer data) {
    auto& host = *static_cast<AsanaPaneHost*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const std::string address = uri != nullptr ? uri : "";
      if (stays(host, address)) return FALSE;
      const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
      const bool followed = kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED || kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
                            kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED ||
                            webkit_navigation_action_is_user_gesture(action);
      return followed ? refuse(host, decision, address) : FALSE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(answer)) return FALSE;
      const char* uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(answer));
      const std::string address = uri != nullptr ? uri : "";
      return stays(host, address) ? FALSE : refuse(host, decision, address);
    }
    return FALSE;
  }
};

AsanaPaneHost::AsanaPaneHost(GtkOverlay* overlay, std::filesystem::path storage_dir, UriLauncher& launcher)
    : overlay_(overlay), storage_dir_(std::move(storage_dir)), launcher_(launcher), calls_(std::string(dispatch::kNoMainWindow)) {
  g_object_add_weak_pointer(G_OBJECT(overlay_), reinterpret_cast<gpointer*>(&overlay_));
  position_signal_ = SignalConnection(
      overlay_, g_signal_connect(overlay_, "get-child-position", G_CALLBACK(&PaneSignals::child_position), this));
}

AsanaPaneHost::~AsanaPaneHost() {
  popup_origin_.reset();
  calls_.close();
  position_signal_.disconnect();
  if (pane_ != nullptr) {
    g_signal_handlers_disconnect_by_data(pane_, this);
    g_object_remove_weak_pointer(G_OBJECT(pane_), reinterpret_cast<gpointer*>(&pane_));
  }
  if (overlay_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(overlay_), reinterpret_cast<gpointer*>(&overlay_));
}

void AsanaPaneHost::close_window() { calls_.close(); }

void AsanaPaneHost::place(const dispatch::PaneBounds& bounds) {
  rectangle_ = pane_rectangle(bounds);
  gtk_widget_queue_resize(GTK_WIDGET(pane_));
}

void AsanaPaneHost::make_pane() {
  if (!context_) {
    const std::string data = (storage_dir_ / "data").string();
    const std::string cache = (storage_dir_ / "cache").string();
    g_autoptr(WebKitWebsiteDataManager) storage = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    context_ = GRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(storage));
    // WebKit keeps cookies in memory unless told where to keep them; the
    // Asana sign-in lives in them.
    const std::string cookies = (storage_dir_ / std::string(kAsanaPaneCookiesFile)).string();
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context_.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  pane_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_.get()));
  g_object_add_weak_pointer(G_OBJECT(pane_), reinterpret_cast<gpointer*>(&pane_));
  popup_origin_ = std::make_shared<PopupOrigin>(PopupOrigin{this});
  g_signal_connect(pane_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer host) {
                     static_cast<AsanaPaneHost*>(host)->popup_origin_.reset();
                   }),
                   this);
  gtk_widget_set_name(GTK_WIDGET(pane_), std::string(kAsanaPaneLabel).c_str());
  WebKitSettings* settings = webkit_web_view_get_settings(pane_);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  g_signal_connect(pane_, "create", G_CALLBACK(&PaneSignals::create_from_pane), this);
  g_signal_connect(pane_, "decide-policy", G_CALLBACK(&PaneSignals::decide_policy), this);
  gtk_overlay_add_overlay(overlay_, GTK_WIDGET(pane_));
}

Status AsanaPaneHost::open_on_main(const std::string& url, const dispatch::PaneBounds& bounds) {
  if (pane_ == nullptr) {
    if (overlay_ == nullptr) return make_error(std::string(dispatch::kNoMainWindow));
    make_pane();
  }
  opened_ = url;
  webkit_web_view_load_uri(pane_, url.c_str());
  place(bounds);
  gtk_widget_show(GTK_WIDGET(pane_));
  return {};
}

Status AsanaPaneHost::open_asana_pane(std::string_view url, const dispatch::PaneBounds& bounds) {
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
