/*
 * Matches each shell command against a chain of literal names and answers it through the `done`
 * callback it came with. Updater commands are posted to the background pool and answer from there,
 * while the save dialog answers later, from a GTK signal. The other commands answer before the
 * call returns. Restarting and destroying the window answer first and are then posted to the main
 * thread. A chosen save path is recorded in the shared export choices before the page hears of it.
 */
#include "shell/shell_commands.hh"

#include <gtk/gtk.h>

#include <filesystem>

#include "shell/app_identity.hh"
#include "shell/export_choice.hh"
#include "shell/gobject_holders.hh"
#include "shell/main_thread.hh"
#include "shell/opener.hh"
#include "shell/updater.hh"

namespace tidemarrow::shell {
namespace {

// The `replace` handler puts U+FFFD in place of invalid UTF-8; the default handler would throw
// instead of giving an answer.
dispatch::Reply json_reply(const nlohmann::json& value) {
  return dispatch::JsonText{value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

// A missing key and a value that is not a string both give an empty string, so callers cannot tell
// them apart.
std::string text_member(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Never refuses: members of the wrong type are skipped and the defaults stay, so {"title": 5}
// still yields the title "Save".
SaveDialogOptions read_save_dialog_options(const nlohmann::json& args) {
  SaveDialogOptions options;
  if (!args.is_object()) return options;
  // A nested "options" object replaces the top level as a whole: a title beside it is ignored.
  // `contains` must come first, since indexing a const object with a missing key is undefined.
  const nlohmann::json& source = args.contains("options") && args["options"].is_object() ? args["options"] : args;
  if (std::string title = text_member(source, "title"); !title.empty()) options.title = std::move(title);
  options.default_path = text_member(source, "defaultPath");
  if (auto filters = source.find("filters"); filters != source.end() && filters->is_array()) {
    for (const nlohmann::json& item : *filters) {
      if (!item.is_object()) continue;
      SaveDialogOptions::Filter filter;
      filter.name = text_member(item, "name");
      if (auto extensions = item.find("extensions"); extensions != item.end() && extensions->is_array()) {
        for (const nlohmann::json& ext : *extensions) {
          // A pattern is made of the extension: nothing that could widen it.
          if (ext.is_string() && !ext.get<std::string>().empty() &&
              ext.get<std::string>().find_first_of("*?[]/") == std::string::npos) {
            filter.extensions.push_back(ext.get<std::string>());
          }
        }
      }
      // A GTK filter without patterns matches no file, so one whose extensions were all dropped is
      // left out. {"name": "All", "extensions": ["*"]} therefore adds no filter.
      if (!filter.extensions.empty()) options.filters.push_back(std::move(filter));
    }
  }
  return options;
}

// The launcher is kept by reference and must outlive this object; the updater and the export
// choices are shared.
DesktopShellCommands::DesktopShellCommands(ShellActions actions, UriLauncher& launcher,
                                           std::shared_ptr<Updater> updater, std::shared_ptr<ExportChoices> exports)
    : actions_(std::move(actions)), launcher_(launcher), updater_(std::move(updater)), exports_(std::move(exports)) {}

DesktopShellCommands::~DesktopShellCommands() = default;

// Must be called on the GTK thread, because the save command builds its dialog right here. A
// branch that moves `done` away returns at once, so it is not used twice.
void DesktopShellCommands::run_shell_command(const std::string& name, const nlohmann::json& args, Done done) {
  if (name == "plugin:dialog|save") return save_dialog(args, std::move(done));
  if (name == "plugin:opener|open_url") {
    // Arguments that are not an object are read as an empty one, which makes the address empty;
    // `open_outside` then decides on it.
    Status opened = open_outside(launcher_, text_member(args.is_object() ? args : nlohmann::json::object(), "url"),
                                 LinkUse::OpenerCommand);
    return done(opened.ok() ? dispatch::Reply(dispatch::JsonText{"null"}) : dispatch::Reply(std::move(opened).error()));
  }
  if (name == "plugin:updater|check") {
    // The job holds its own reference to the updater and does not use `this`. `done` runs on the
    // pool's thread here, so it has to work from there.
    background_.post([updater = updater_, done = std::move(done)] {
      Result<std::optional<AvailableUpdate>> update = updater->check();
      if (!update.ok()) return done(std::move(update).error());
      done(dispatch::JsonText{available_update_json(update.value())});
    });
    return;
  }
  if (name == "plugin:updater|download_and_install") {
    // Like the check, this blocks for as long as the network takes, so it must not run on the main
    // thread.
    background_.post([updater = updater_, done = std::move(done)] {
      Status installed = updater->download_and_install();
      done(installed.ok() ? dispatch::Reply(dispatch::JsonText{"null"}) : dispatch::Reply(std::move(installed).error()));
    });
    return;
  }
  if (name == "plugin:updater|download" || name == "plugin:updater|install") {
    return done(make_error(std::string(kInstallNotPossibleText)));
  }
  if (name == "plugin:process|restart") {
    // The answer goes out before the action is posted, as the page may be gone once it runs.
    // Without a restart action the command still answers null and does nothing more.
    done(dispatch::JsonText{"null"});
    if (actions_.restart) post_to_main_thread(actions_.restart);
    return;
  }
  if (name == "plugin:window|destroy") {
    done(dispatch::JsonText{"null"});
    if (actions_.destroy_window) post_to_main_thread(actions_.destroy_window);
    return;
  }
  if (name == "plugin:app|name") return done(json_reply(std::string(kProductName)));
  if (name == "plugin:app|version") return done(json_reply(std::string(kAppVersion)));
  if (name == "plugin:app|identifier") return done(json_reply(std::string(kApplicationId)));
  done(make_error(name + std::string(kNotAvailableSuffix)));
}

namespace {

// Lives from showing the dialog to its response. It holds a reference to the dialog because GTK
// does not keep a native dialog alive by itself.
struct PendingSave {
  GRef<GtkFileChooserNative> dialog;
  std::shared_ptr<ExportChoices> exports;
  ShellCommandHandler::Done done;
};

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back the ownership released in `save_dialog`, so each return below frees the state and
  // its dialog reference.
  std::unique_ptr<PendingSave> pending(static_cast<PendingSave*>(data));
  // `data` is freed on return; a later response must not reach this handler with it.
  g_signal_handlers_disconnect_by_data(dialog, data);
  // Cancelling or closing the dialog is no error: the page gets null instead of a path.
  if (response != GTK_RESPONSE_ACCEPT) return pending->done(dispatch::JsonText{"null"});
  g_autofree char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
  if (file == nullptr) return pending->done(dispatch::JsonText{"null"});
  // GLib file names need not be UTF-8, but the JSON answer does.
  g_autofree char* utf8 = g_filename_to_utf8(file, -1, nullptr, nullptr, nullptr);
  if (utf8 == nullptr) return pending->done(make_error("The chosen file name cannot be used"));
  // Recorded before the answer, so the path is already known when the page acts on the reply.
  pending->exports->remember(utf8);
  pending->done(json_reply(std::string(utf8)));
}

}  // namespace

// Returns as soon as the dialog is shown; `on_save_response` calls `done` later.
void DesktopShellCommands::save_dialog(const nlohmann::json& args, Done done) {
  const SaveDialogOptions options = read_save_dialog_options(args);
  GtkWindow* parent = actions_.window ? actions_.window() : nullptr;
  auto pending = std::make_unique<PendingSave>();
  pending->dialog = GRef<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
      options.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"));
  pending->exports = exports_;
  pending->done = std::move(done);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->dialog.get());
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!options.default_path.empty()) {
    const std::filesystem::path suggested(options.default_path);
    // Only an absolute path sets the folder: "/data/out.csv" opens "/data" and suggests "out.csv",
    // while "docs/out.csv" only suggests "out.csv".
    if (suggested.has_parent_path() && suggested.is_absolute()) {
      gtk_file_chooser_set_current_folder(chooser, suggested.parent_path().c_str());
    }
    gtk_file_chooser_set_current_name(chooser, suggested.filename().c_str());
  }
  for (const SaveDialogOptions::Filter& filter : options.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();  // floating: the chooser takes it
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& ext : filter.extensions) gtk_file_filter_add_pattern(gtk_filter, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(pending->dialog.get());
  // From here the signal handler owns the state. `dialog` was read beforehand because `pending` is
  // null after the release.
  g_signal_connect(dialog, "response", G_CALLBACK(&on_save_response), pending.release());
  gtk_native_dialog_show(dialog);
}

}  // namespace tidemarrow::shell
