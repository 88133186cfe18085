#pragma once
// The Asana pane: a second web view laid over the main window's page at the
// rectangle the page gives, in the page's CSS pixels (the window's logical
// units). It has its own web context and storage (cookies included, so a
// sign-in outlives the app) and no command channel. Pages it asks for, as a
// new window or as its own navigation, stay inside the app only when they
// are Asana's or a sign-in service's; any other web address goes to the
// system browser. Its commands may arrive on any thread: the work runs on
// the main thread, and once the window is going every call answers
// "No main window".

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/dispatch/context.hh"
#include "shell/gobject_holders.hh"
#include "shell/main_thread.hh"

typedef struct _GtkOverlay GtkOverlay;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace tidemarrow::shell {

class UriLauncher;

inline constexpr std::string_view kAsanaPaneLabel = "asana-pane";
// The pane's cookies, inside its storage folder.
inline constexpr std::string_view kAsanaPaneCookiesFile = "cookies.sqlite";

// The pane's rectangle in whole logical pixels: the position rounded, each
// size rounded and at least 1; values that are no number count as 0 (a
// size as 1), and huge ones are held to what a widget can take.
struct PaneRectangle {
  int x = 0;
  int y = 0;
  int width = 1;
  int height = 1;
  bool operator==(const PaneRectangle&) const = default;
};
PaneRectangle pane_rectangle(const dispatch::PaneBounds& bounds);

class AsanaPaneHost final : public dispatch::WindowHost {
 public:
  // `overlay` holds the main page; `storage_dir` is the pane's own data
  // folder. Made on the main thread.
  AsanaPaneHost(GtkOverlay* overlay, std::filesystem::path storage_dir, UriLauncher& launcher);
  ~AsanaPaneHost() override;
  AsanaPaneHost(const AsanaPaneHost&) = delete;
  AsanaPaneHost& operator=(const AsanaPaneHost&) = delete;

  // `url` is shown as given (the command has checked it); the pane's later
  // navigations follow the inside-or-browser rule.
  Status open_asana_pane(std::string_view url, const dispatch::PaneBounds& bounds) override;
  Status set_asana_pane_bounds(const dispatch::PaneBounds& bounds) override;
  Status set_asana_pane_visible(bool visible) override;
  Status close_asana_pane() override;

  // The window is going: answer every call with "No main window" from now.
  void close_window();

  // The pane's web view on the main thread; nullptr while there is none.
  WebKitWebView* view() const { return pane_; }

 private:
  Status open_on_main(const std::string& url, const dispatch::PaneBounds& bounds);
  void make_pane();
  void place(const dispatch::PaneBounds& bounds);

  // The GTK and WebKit signal handlers.
  friend struct PaneSignals;
  // What the pane's pop-ups reach it by: gone once the pane closes or the
  // host goes, so a pop-up that has not shown yet is then dropped and
  // touches nothing of either.
  struct PopupOrigin {
    AsanaPaneHost* host;
  };

  GtkOverlay* overlay_;  // weak: cleared when the window goes
  std::filesystem::path storage_dir_;
  UriLauncher& launcher_;
  GRef<WebKitWebContext> context_;
  WebKitWebView* pane_ = nullptr;  // owned by the overlay while it lives
  std::shared_ptr<PopupOrigin> popup_origin_;  // while pane_ lives
  PaneRectangle rectangle_;
  // The address the pane was last told to show, which it may load whatever
  // its host.
  std::string opened_;
  SignalConnection position_signal_;
  MainThreadCalls calls_;
};

}  // namespace tidemarrow::shell
