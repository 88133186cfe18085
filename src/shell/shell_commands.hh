#pragma once
// The shell's own commands that the page uses, once the permission list let
// them through: the native save dialog, opening a link outside, the
// updater's check and download, restarting the program and destroying the
// window. The app's name, identifier and version answer too; every other
// allowed shell command is not available in this app.

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/dispatch/worker_pool.hh"
#include "shell/window_channel.hh"

typedef struct _GtkWindow GtkWindow;

namespace tidemarrow::shell {

class ExportChoices;
class UriLauncher;
class Updater;

struct ShellActions {
  std::function<GtkWindow*()> window;          // the dialogs' parent; may answer nullptr
  std::function<void()> destroy_window;        // after the answer has been sent
  std::function<void()> restart;               // quits and starts the program anew
};

// The save dialog's options, from {defaultPath, title, filters: [{name,
// extensions}]} (also nested under "options").
struct SaveDialogOptions {
  std::string title = "Save";
  std::string default_path;
  struct Filter {
    std::string name;
    std::vector<std::string> extensions;
  };
  std::vector<Filter> filters;
};
SaveDialogOptions read_save_dialog_options(const nlohmann::json& args);

class DesktopShellCommands final : public ShellCommandHandler {
 public:
  DesktopShellCommands(ShellActions actions, UriLauncher& launcher, std::shared_ptr<Updater> updater,
                       std::shared_ptr<ExportChoices> exports);
  ~DesktopShellCommands() override;

  void run_shell_command(const std::string& name, const nlohmann::json& args, Done done) override;

 private:
  void save_dialog(const nlohmann::json& args, Done done);

  ShellActions actions_;
  UriLauncher& launcher_;
  std::shared_ptr<Updater> updater_;
  std::shared_ptr<ExportChoices> exports_;
  // The updater's network work, off the main thread. Last: joined first.
  dispatch::WorkerPool background_{1};
};

}  // namespace tidemarrow::shell
