#include "shell/desktop_app.hh"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/setup.hh"
#include "base/crash_handler.hh"
#include "shell/app_identity.hh"
#include "shell/embedded_service.hh"
#include "shell/export_choice.hh"
#include "shell/gobject_holders.hh"
#include "shell/instance_socket.hh"
#include "shell/keep_awake.hh"
#include "shell/main_thread.hh"
#include "shell/main_window.hh"
#include "shell/single_instance.hh"
#include "shell/uri_scheme.hh"
#include "shell/updater.hh"

namespace tidemarrow::shell {
namespace {

// Everything the running app holds; run_desktop lets it go in a fixed order
// once the loop has ended.
struct Desktop {
  GtkApplication* app = nullptr;
  int status = 0;
  bool started = false;
  bool restart = false;
  std::optional<InstanceLock> lock;
  // Without a session bus, where a second launch asks for the window.
  std::optional<InstanceListener> listener;
  guint listener_watch = 0;
  std::shared_ptr<CurlFetcher> fetcher = std::make_shared<CurlFetcher>();
  std::shared_ptr<ExportChoices> exports = std::make_shared<ExportChoices>();
  std::unique_ptr<AppCore> core;
  std::unique_ptr<server::HttpService> service;
  std::unique_ptr<MainWindow> window;
};

void fail(Desktop& desktop, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  desktop.status = 1;
  g_application_quit(G_APPLICATION(desktop.app));
}

// A failure after the setup step, which logs its own: the error log keeps
// the reason as it keeps a crash's.
void fail_after_setup(Desktop& desktop, const std::string& text) {
  log_panic(text);
  fail(desktop, text);
}

gboolean on_second_launch(gint, GIOCondition, gpointer data) {
  auto& desktop = *static_cast<Desktop*>(data);
  if (desktop.listener->answer_request() && desktop.window != nullptr) desktop.window->present();
  return G_SOURCE_CONTINUE;
}

void listen_for_second_launches(Desktop& desktop, const std::filesystem::path& data_dir) {
  Result<InstanceListener> listener = InstanceListener::listen(data_dir / kInstanceSocketName);
  if (!listener.ok()) {
    // The app runs all the same; a second launch then only says so.
    std::fprintf(stderr, "a second launch cannot bring the window back: %s\n", listener.error_text().c_str());
    return;
  }
  desktop.listener = std::move(listener).value();
  desktop.listener_watch = g_unix_fd_add(desktop.listener->fd(), G_IO_IN, &on_second_launch, &desktop);
}

// Without a session bus nothing tells a second copy apart but the lock; the
// copy holding it listens beside it for second launches.
bool only_copy(Desktop& desktop, const std::filesystem::path& data_dir) {
  if (g_application_get_dbus_connection(G_APPLICATION(desktop.app)) != nullptr) return true;
  Result<std::optional<InstanceLock>> lock = InstanceLock::acquire(data_dir / kInstanceLockName);
  if (!lock.ok()) {
    fail(desktop, setup_failure_text(lock.error_text()));
    return false;
  }
  if (!lock.value()) {
    if (ask_running_copy_to_show(data_dir / kInstanceSocketName) == HandOver::NotReached) {
      std::fprintf(stderr, "%s\n", kAlreadyRunningText);
    }
    g_application_quit(G_APPLICATION(desktop.app));
    return false;
  }
  desktop.lock = std::move(lock).value();
  listen_for_second_launches(desktop, data_dir);
  return true;
}

void start(Desktop& desktop) {
  Result<SetupOptions> options = setup_options_from_environment();
  if (!options.ok()) return fail(desktop, setup_failure_text(options.error_text()));
  if (!only_copy(desktop, options->data_dir)) return;

  MainWindowOptions window;
  window.storage_dir = options->data_dir / "webview";
  window.updater = std::make_shared<Updater>(build_updater_settings(), desktop.fetcher, std::string(kAppVersion));
  window.exports = desktop.exports;
  window.restart = [&desktop] {
    desktop.restart = true;
    g_application_quit(G_APPLICATION(desktop.app));
  };
  desktop.window = std::make_unique<MainWindow>(desktop.app, std::move(window));

  options->commands.export_destination = dialog_export_destination(desktop.exports);
  options->commands.keep_awake = keep_awake_request(make_desktop_inhibitor(desktop.app));
  Result<std::unique_ptr<AppCore>> core = setup_app(options.value());
  if (!core.ok()) return fail(desktop, setup_failure_text(core.error_text()));
  desktop.core = std::move(core).value();

  PageOptions page;
  const char* remote = std::getenv(kServiceUrlEnv);
  if (remote != nullptr && *remote != '\0') {
    if (!http_origin_of(remote)) {
      return fail_after_setup(desktop, setup_failure_text(std::string(kServiceUrlEnv) + " is not an http(s) address"));
    }
    page.service_url = remote;
  } else {
    Result<std::unique_ptr<server::HttpService>> service = start_embedded_service(*desktop.core, desktop.window->page_events());
    if (!service.ok()) return fail_after_setup(desktop, setup_failure_text(service.error_text()));
    desktop.service = std::move(service).value();
    page.service_url = desktop.service->base_url();
  }
  page.dispatcher = &desktop.core->dispatcher();
  AppCore* app_core = desktop.core.get();
  page.context = [app_core](dispatch::WindowHost* host) {
    return app_core->local_context(host);
  };
  desktop.window->load_page(std::move(page));
}

void on_activate(GApplication*, gpointer data) {
  auto& desktop = *static_cast<Desktop*>(data);
  if (desktop.started) {
    // A second launch handed over to this copy.
    if (desktop.window != nullptr) desktop.window->present();
    return;
  }
  desktop.started = true;
  start(desktop);
}

gboolean on_stop_signal(gpointer data) {
  g_application_quit(G_APPLICATION(static_cast<Desktop*>(data)->app));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int run_desktop(int argc, char** argv) {
  mark_main_thread();
  std::optional<Desktop> desktop_holder(std::in_place);
  Desktop& desktop = *desktop_holder;
  GRef<GtkApplication> app = GRef<GtkApplication>::adopt(gtk_application_new(kApplicationId, G_APPLICATION_DEFAULT_FLAGS));
  desktop.app = app.get();
  g_signal_connect(desktop.app, "activate", G_CALLBACK(&on_activate), &desktop);
  const guint sigint = g_unix_signal_add(SIGINT, &on_stop_signal, &desktop);
  const guint sigterm = g_unix_signal_add(SIGTERM, &on_stop_signal, &desktop);

  // The modes are the entry point's business: the application sees no
  // arguments of its own.
  char* program_only[] = {argc > 0 ? argv[0] : const_cast<char*>("tidemarrow"), nullptr};
  const int loop_status = g_application_run(G_APPLICATION(desktop.app), 1, program_only);
  g_source_remove(sigint);
  g_source_remove(sigterm);
  if (desktop.listener_watch != 0) g_source_remove(desktop.listener_watch);

  // The window's widgets go first, so that window work still queued by a
  // command answers "No main window"; the core then waits for its commands;
  // the window's own objects go last.
  desktop.fetcher->cancel();
  if (desktop.window) desktop.window->destroy();
  if (desktop.service) desktop.service->stop();
  desktop.service.reset();
  desktop.core.reset();
  desktop.window.reset();
  const bool restart = desktop.restart;
  const int status = desktop.status != 0 ? desktop.status : loop_status;
  app.reset();
  desktop_holder.reset();  // the instance lock goes before a restart

  if (restart) {
    execv("/proc/self/exe", argv);
    std::perror("tidemarrow: restart failed");
    return 1;
  }
  return status;
}

}  // namespace tidemarrow::shell
