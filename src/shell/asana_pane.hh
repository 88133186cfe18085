#pragma once
// The Asana pane: a second web view laid over the main window's page at the
// rectangle the page gives (logical units). It has its own web context and
// storage and no command channel; a link it opens in a new window goes to
// the system browser. Its commands may arrive on any thread: the work runs
// on the main thread, and once the window is going every call answers
// "No main window".

#include <filesystem>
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

class AsanaPaneHost final : public dispatch::WindowHost {
 public:
  // `overlay` holds the main page; `storage_dir` is the pane's own data
  // folder. Made on the main thread.
  AsanaPaneHost(GtkOverlay* overlay, std::filesystem::path storage_dir, UriLauncher& launcher);
  ~AsanaPaneHost() override;

  Status open_asana_pane(std::string_view url, const dispatch::PaneBounds& bounds) override;
  Status set_asana_pane_bounds(const dispatch::PaneBounds& bounds) override;
  Status set_asana_pane_visible(bool visible) override;
  Status close_asana_pane() override;

  // The window is going: answer every call with "No main window" from now.
  void close_window();

 private:
  Status open_on_main(const std::string& url, const dispatch::PaneBounds& bounds);
  void place(const dispatch::PaneBounds& bounds);

  GtkOverlay* overlay_;  // weak: cleared when the window goes
  std::filesystem::path storage_dir_;
  UriLauncher& launcher_;
  GRef<WebKitWebContext> context_;
  WebKitWebView* pane_ = nullptr;  // owned by the overlay while it lives
  MainThreadCalls calls_;
};

}  // namespace tidemarrow::shell
