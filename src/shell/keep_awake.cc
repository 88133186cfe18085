/*
 * Obtains a sleep block from logind or, failing that, from the GTK session, and wraps it in a
 * handle whose destructor gives it back. The desktop chain tries its members in order and stops at
 * the first success. Failures share one text prefix, which the chain strips from each reason and
 * puts back once. The last two functions pass inhibit() as a callable to the command core, which
 * works with the state.
 */
#include "shell/keep_awake.hh"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <memory>

#include "shell/app_identity.hh"
#include "shell/gobject_holders.hh"
#include "shell/main_thread.hh"

namespace tidemarrow::shell {
namespace {

class LogindLock final : public KeepAwakeState::StopHandle {
 public:
  explicit LogindLock(int fd) : fd_(fd) {}
  // logind holds the lock until every copy of the descriptor is closed, so this handle must own
  // the only one.
  ~LogindLock() override { close(fd_); }

 private:
  int fd_;
};

class GtkInhibition final : public KeepAwakeState::StopHandle {
 public:
  GtkInhibition(GtkApplication* app, guint cookie) : app_(GRef<GtkApplication>::share(app)), cookie_(cookie) {}
  ~GtkInhibition() override {
    // GTK is for the main thread only; the reference travels with the work.
    auto app = std::make_shared<GRef<GtkApplication>>(std::move(app_));
    // The handle may die on another thread, so the work carries its own copies of the reference
    // and cookie. The shared pointer keeps the lambda copyable, as GRef can only be moved.
    run_on_main_thread([app, cookie = cookie_] { gtk_application_uninhibit(app->get(), cookie); });
  }

 private:
  GRef<GtkApplication> app_;
  guint cookie_;
};

Error unavailable(std::string_view why) {
  return make_error(std::string(kKeepAwakeUnavailableText) + std::string(why));
}

}  // namespace

Result<std::unique_ptr<KeepAwakeState::StopHandle>> LogindInhibitor::inhibit() {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (bus == nullptr) return unavailable(error != nullptr ? error->message : "no system bus");
  GUnixFDList* fds_raw = nullptr;
  // Blocks the calling thread for up to 5000 ms while waiting for the reply.
  g_autoptr(GVariant) reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
      g_variant_new("(ssss)", "sleep", std::string(kProductName).c_str(), std::string(kKeepAwakeReason).c_str(),
                    "block"),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &fds_raw, nullptr, &error);
  g_autoptr(GUnixFDList) fds = fds_raw;
  if (reply == nullptr) return unavailable(error != nullptr ? error->message : "logind refused");
  gint32 index = -1;
  g_variant_get(reply, "(h)", &index);
  // The reply holds an index into the list, not a descriptor. The call returns a duplicate, which
  // stays open after the list is freed on return.
  const int fd = fds != nullptr ? g_unix_fd_list_get(fds, index, &error) : -1;
  if (fd < 0) return unavailable(error != nullptr ? error->message : "logind sent no lock");
  return std::unique_ptr<KeepAwakeState::StopHandle>(new LogindLock(fd));
}

Result<std::unique_ptr<KeepAwakeState::StopHandle>> GtkInhibitor::inhibit() {
  if (app_ == nullptr || !on_main_thread()) return unavailable("no application window");
  if (g_application_get_dbus_connection(G_APPLICATION(app_)) == nullptr) return unavailable("no session bus");
  const guint cookie = gtk_application_inhibit(app_, gtk_application_get_active_window(app_),
                                               GTK_APPLICATION_INHIBIT_SUSPEND, std::string(kKeepAwakeReason).c_str());
  if (cookie == 0) return unavailable("the session refused");
  return std::unique_ptr<KeepAwakeState::StopHandle>(new GtkInhibition(app_, cookie));
}

Result<std::unique_ptr<KeepAwakeState::StopHandle>> FirstAvailableInhibitor::inhibit() {
  std::string reasons;
  for (const auto& inhibitor : inhibitors_) {
    Result<std::unique_ptr<KeepAwakeState::StopHandle>> held = inhibitor->inhibit();
    if (held.ok()) return held;
    std::string_view text = held.error_text();
    // With reasons "no system bus" and "no session bus", the result is the prefix followed by "no
    // system bus; no session bus".
    if (text.starts_with(kKeepAwakeUnavailableText)) text.remove_prefix(kKeepAwakeUnavailableText.size());
    if (!reasons.empty()) reasons += "; ";
    reasons += text;
  }
  return unavailable(reasons.empty() ? "nothing to ask" : reasons);
}

std::unique_ptr<SleepInhibitor> make_desktop_inhibitor(GtkApplication* app) {
  std::vector<std::unique_ptr<SleepInhibitor>> chain;
  chain.push_back(std::make_unique<LogindInhibitor>());
  chain.push_back(std::make_unique<GtkInhibitor>(app));
  return std::make_unique<FirstAvailableInhibitor>(std::move(chain));
}

commands::KeepAwakeRequest keep_awake_request(std::shared_ptr<SleepInhibitor> inhibitor) {
  return [inhibitor = std::move(inhibitor)] { return inhibitor->inhibit(); };
}

Status switch_keep_awake(KeepAwakeState& state, SleepInhibitor& inhibitor, bool on) {
  // The lambda only borrows the inhibitor, unlike keep_awake_request, whose callable shares
  // ownership.
  return commands::switch_keep_awake(state, [&inhibitor] { return inhibitor.inhibit(); }, on);
}

}  // namespace tidemarrow::shell
