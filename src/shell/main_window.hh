#pragma once
// The window "main": 1440 x 900, titled "Tidemarrow", holding the web view
// of the embedded page (and, above it, the Asana pane). The page is served
// from the app scheme only; a navigation anywhere else is stopped, and web
// links go to the system browser. Closing asks the page first while it
// listens to "close-requested" (its close guard), which then destroys the
// window itself.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/dispatch/context.hh"
#include "app/dispatch/dispatcher.hh"
#include "shell/asana_pane.hh"
#include "shell/gobject_holders.hh"
#include "shell/opener.hh"
#include "shell/shell_commands.hh"
#include "shell/window_channel.hh"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace tidemarrow::shell {

inline constexpr std::string_view kCloseRequestedEvent = "close-requested";

class ExportChoices;
class Updater;

struct MainWindowOptions {
  // The web view's own storage (the page's local storage) and the pane's.
  std::filesystem::path storage_dir;
  std::shared_ptr<Updater> updater;
  std::shared_ptr<ExportChoices> exports;
  std::function<void()> restart;
  // What opens links outside; the system's default handler when empty.
  std::shared_ptr<UriLauncher> launcher;
};

// What the page talks to, known once the command core is up.
struct PageOptions {
  // Given to the page as window.__tidemarrowServiceUrl before its scripts
  // run, and allowed by its policy; empty: the page's own origin.
  std::string service_url;
  dispatch::Dispatcher* dispatcher = nullptr;  // not owned; outlives the window
  // The context of a window-channel call, given the window's host.
  std::function<dispatch::Context(dispatch::WindowHost*)> context;
};

class MainWindow {
 public:
  // On the main thread, inside the running application: the window shows,
  // empty until load_page.
  MainWindow(GtkApplication* app, MainWindowOptions options);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // nullptr once the window is gone.
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  // nullptr before load_page.
  WindowChannel* channel() { return channel_.get(); }
  // The Asana pane's side of the window (also the page's window host).
  AsanaPaneHost& pane() { return *pane_; }
  // Hands an event to the page from any thread, through the window
  // channel once the page is loaded; dropped before that and once the
  // window is gone.
  dispatch::EventSink page_events() const;

  // Serves the embedded page and loads its start page. Once only.
  void load_page(PageOptions page);
  // Unminimise, show, focus: a second launch brings the window back.
  void present();
  void destroy();

 private:
  void on_window_gone();

  MainWindowOptions options_;
  PageOptions page_;
  std::shared_ptr<UriLauncher> launcher_;
  GRef<WebKitWebContext> context_;
  GtkWindow* window_ = nullptr;     // weak
  WebKitWebView* view_ = nullptr;   // weak
  std::unique_ptr<AsanaPaneHost> pane_;
  std::unique_ptr<DesktopShellCommands> shell_commands_;
  std::unique_ptr<WindowChannel> channel_;
  // What page_events() reaches; read and changed on the main thread only.
  struct EventTarget {
    WindowChannel* channel = nullptr;
  };
  std::shared_ptr<EventTarget> event_target_ = std::make_shared<EventTarget>();
  SignalConnection delete_signal_;
  SignalConnection destroy_signal_;
  SignalConnection policy_signal_;
};

}  // namespace tidemarrow::shell
