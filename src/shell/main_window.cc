/*
 * Builds the GTK window with its web view, the pane over it and the channel through which page and
 * program talk. The constructor sets up widgets, shell commands and signal handlers; load_page
 * then registers the app scheme, adds the start script, creates the channel and loads the page, in
 * that order. GTK may destroy the widgets at its own time, so window_ and view_ are weak pointers
 * that turn null, and methods test them before use. Events from other threads reach the channel
 * through a shared EventTarget, which can be emptied while senders still hold a reference to it.
 */
#include "shell/main_window.hh"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "shell/app_identity.hh"
#include "shell/main_thread.hh"
#include "shell/uri_scheme.hh"

namespace tidemarrow::shell {
namespace {

// GObject stores the address of the pointer itself and writes null there when the object is
// disposed. The parameter is therefore a reference to the member, which must stay at the same
// address while it is watched.
template <class T>
void watch(T*& pointer) {
  g_object_add_weak_pointer(G_OBJECT(pointer), reinterpret_cast<gpointer*>(&pointer));
}
// Has to run before the member's memory goes away, or a later dispose would write null into freed
// memory. A pointer that is already null has no registration left to remove.
template <class T>
void unwatch(T*& pointer) {
  if (pointer != nullptr) g_object_remove_weak_pointer(G_OBJECT(pointer), reinterpret_cast<gpointer*>(&pointer));
}

// The page learns the service address before any of its scripts run.
void give_service_address(WebKitWebView* view, const std::string& service_url) {
  if (service_url.empty()) return;
  // Dumping the address as JSON gives a quoted and escaped script string: a value of a"b becomes
  // "a\"b", so a quote in it cannot end the string early.
  const std::string source = "window.__tidemarrowServiceUrl = " + nlohmann::json(service_url).dump() + ";";
  // The allow list keeps the address from pages of other origins, and the top-frame setting keeps
  // it from embedded frames.
  const std::string app_pages = std::string(kAppOrigin) + "/*";
  const char* allow[] = {app_pages.c_str(), nullptr};
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer data) {
  // Other decisions, such as those about responses, keep WebKit's default handling; FALSE means
  // not handled here.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Only a plain navigation may use an app address. A request for a new window falls through even
  // for an app page, so no second web view comes up.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr && app_path_of(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Away from the app: web links open in the system browser, nothing else
  // opens at all.
  webkit_policy_decision_ignore(decision);
  // The result is dropped: a refused or failed link leaves the page where it is, without a
  // message.
  if (uri != nullptr) (void)open_outside(*static_cast<UriLauncher*>(data), uri, LinkUse::Navigation);
  return TRUE;
}

}  // namespace

// launcher_ is initialised from options_, not from the moved parameter, so options_ must stay
// declared before it. The pane, the shell commands and the policy handler use the launcher by
// reference or raw pointer; the shared pointer held here keeps it alive for them.
MainWindow::MainWindow(GtkApplication* app, MainWindowOptions options)
    : options_(std::move(options)),
      launcher_(options_.launcher ? options_.launcher : std::make_shared<SystemUriLauncher>()) {
  const std::string data = (options_.storage_dir / "page").string();
  const std::string cache = (options_.storage_dir / "page-cache").string();
  g_autoptr(WebKitWebsiteDataManager) storage =
      webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context_ = GRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(storage));

  window_ = GTK_WINDOW(gtk_application_window_new(app));
  watch(window_);
  gtk_widget_set_name(GTK_WIDGET(window_), std::string(kMainWindowLabel).c_str());
  gtk_window_set_title(window_, std::string(kProductName).c_str());
  gtk_window_set_default_size(window_, kMainWindowWidth, kMainWindowHeight);

  GtkWidget* overlay = gtk_overlay_new();
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_.get()));
  watch(view_);
  // Scripts cannot open windows without a user's action, file pages get no access to other files
  // or origins, and the developer tools stay off.
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
  gtk_container_add(GTK_CONTAINER(window_), overlay);

  pane_ = std::make_unique<AsanaPaneHost>(GTK_OVERLAY(overlay), options_.storage_dir / "asana-pane", *launcher_);
  ShellActions actions;
  // Reads window_ at each call instead of copying it now, so the commands see null once the window
  // is gone.
  actions.window = [this] { return window_; };
  actions.destroy_window = [this] { destroy(); };
  actions.restart = options_.restart;
  shell_commands_ = std::make_unique<DesktopShellCommands>(std::move(actions), *launcher_, options_.updater,
                                                           options_.exports);
  policy_signal_ = SignalConnection(view_, g_signal_connect(view_, "decide-policy", G_CALLBACK(&decide_policy),
                                                            launcher_.get()));
  // FALSE lets GTK go on and destroy the window; TRUE keeps it open after the page has been asked.
  // The page's later destroy() does not raise "delete-event", so it is not asked a second time.
  delete_signal_ = SignalConnection(
      window_, g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                                  auto* main = static_cast<MainWindow*>(self);
                                  // A page that does not listen, or that hangs, does not hold the window.
                                  if (main->view_ == nullptr || main->channel_ == nullptr ||
                                      !main->channel_->has_listener(kCloseRequestedEvent) ||
                                      !webkit_web_view_get_is_web_process_responsive(main->view_)) {
                                    return FALSE;
                                  }
                                  main->channel_->emit(kCloseRequestedEvent, "null");
                                  return TRUE;
                                }),
                                this));
  destroy_signal_ = SignalConnection(
      window_, g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                                  static_cast<MainWindow*>(self)->on_window_gone();
                                }),
                                this));
  gtk_widget_show_all(GTK_WIDGET(window_));
}

// The order matters. The handlers are disconnected first, since gtk_widget_destroy would otherwise
// call into an object that is being torn down. The event target is emptied before the channel is
// deleted, so an event still in the queue finds null and not a dangling pointer. Destroying the
// window normally clears both weak pointers; the unwatch calls cover a widget that was not
// disposed.
MainWindow::~MainWindow() {
  pane_->close_window();
  delete_signal_.disconnect();
  destroy_signal_.disconnect();
  policy_signal_.disconnect();
  event_target_->channel = nullptr;
  channel_.reset();
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
  unwatch(view_);
  unwatch(window_);
}

void MainWindow::on_window_gone() {
  // No pane call may wait for a window that no longer exists.
  pane_->close_window();
}

void MainWindow::load_page(PageOptions page) {
  // A second call is ignored, and so is one made after the view is gone; in both cases the options
  // passed in are dropped.
  if (channel_ != nullptr || view_ == nullptr) return;
  page_ = std::move(page);
  register_app_scheme(context_.get(), http_origin_of(page_.service_url).value_or(std::string()));
  give_service_address(view_, page_.service_url);
  WindowChannelOptions channel;
  channel.dispatcher = page_.dispatcher;
  // Runs later, from the channel, and reads page_ and pane_ through this; both must outlive
  // channel_, which the destructor resets first.
  channel.context = [this] {
    dispatch::Context ctx = page_.context ? page_.context(pane_.get()) : dispatch::Context{};
    // Replaces whatever event sink the supplied context brought, so the events of a page call go
    // to this window.
    ctx.events = page_events();
    return ctx;
  };
  channel.shell = shell_commands_.get();
  channel_ = std::make_unique<WindowChannel>(view_, std::move(channel));
  event_target_->channel = channel_.get();
  webkit_web_view_load_uri(view_, std::string(kAppStartUri).c_str());
}

dispatch::EventSink MainWindow::page_events() const {
  std::weak_ptr<EventTarget> weak = event_target_;
  // The sink may outlive the window, hence the weak pointer, which is locked only on the main
  // thread. The event name is copied because its view may be invalid by the time a queued closure
  // runs. An event sent from the main thread is emitted at once and can overtake ones still queued
  // by other threads.
  return [weak](std::string_view event, const std::string& payload) {
    run_on_main_thread([weak, event = std::string(event), payload] {
      const std::shared_ptr<EventTarget> target = weak.lock();
      if (target && target->channel != nullptr) target->channel->emit(event, payload);
    });
  };
}

void MainWindow::present() {
  if (window_ == nullptr) return;
  gtk_window_deiconify(window_);
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

// Emits "destroy", which leads to on_window_gone; once window_ has been cleared, another call does
// nothing.
void MainWindow::destroy() {
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

}  // namespace tidemarrow::shell
