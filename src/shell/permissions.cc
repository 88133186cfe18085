/*
 * Decides whether the page may run a shell command, by looking its full name up in a fixed list; a
 * name that is not listed is refused. check_shell_permission is the gate: it tests the name first
 * and then, for the command that opens addresses, the JSON arguments as well. It only answers with
 * a Status and runs nothing itself. The lookup set is built from the grouped table on first use
 * and is only read after that.
 */
#include "shell/permissions.hh"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace tidemarrow::shell {
namespace {

// Holds bare names, without prefix or separator; allowed_names puts the full name together.
struct Group {
  std::string_view name;
  std::vector<std::string_view> commands;
};

// Everything else of the shell is refused: no SQL, no file writing or
// removal, no window moving, resizing, hiding or closing but destroy, and
// no process exit.
const std::vector<Group> kAllowed{
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "version", "shell_version"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs", {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
            "read_text_file_lines_next"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
      "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"restart"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
      "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "install", "download_and_install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"destroy", "internal_toggle_maximize", "activity_name", "available_monitors", "current_monitor",
      "cursor_position", "get_all_windows", "inner_position", "inner_size", "is_always_on_top", "is_closable",
      "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
      "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
      "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
};

// Joins prefix, group, "|" and command, so "restart" under "process" ends in "process|restart".
// The local static is built once even when several threads call first. The transparent std::less<>
// lets a string_view be looked up without making a string.
const std::set<std::string, std::less<>>& allowed_names() {
  static const std::set<std::string, std::less<>> names = [] {
    std::set<std::string, std::less<>> out;
    for (const Group& group : kAllowed) {
      for (std::string_view command : group.commands) {
        out.insert(std::string(kShellCommandPrefix) + std::string(group.name) + "|" + std::string(command));
      }
    }
    return out;
  }();
  return names;
}

// The addresses the opener may hand to the system.
constexpr std::array<std::string_view, 4> kOpenUrlScope{"mailto:", "tel:", "http://", "https://"};

bool url_in_scope(const nlohmann::json& args) {
  // Arguments of another shape, a missing "url" or one that is not a string count as out of scope,
  // so the call is refused. The type test also has to come before get_ref, which throws on a
  // mismatch.
  if (!args.is_object()) return false;
  auto url = args.find("url");
  if (url == args.end() || !url->is_string()) return false;
  const std::string& text = url->get_ref<const std::string&>();
  return std::any_of(kOpenUrlScope.begin(), kOpenUrlScope.end(),
                     [&](std::string_view prefix) { return text.starts_with(prefix); });
}

}  // namespace

// Tells only that a name has the shell's form; a name that is not allowed also gives true.
bool is_shell_command(std::string_view name) { return name.starts_with(kShellCommandPrefix); }

// Counts distinct full names: a command repeated within a group counts once, while "new" in two
// groups counts twice.
std::size_t allowed_shell_command_count() { return allowed_names().size(); }

std::string not_allowed_text(std::string_view name) {
  return std::string(name) + " is not allowed in the window main";
}

std::string address_not_allowed_text() { return "plugin:opener|open_url is not allowed for this address"; }

Status check_shell_permission(std::string_view name, const nlohmann::json& args) {
  // The name is tested before the arguments, so an unknown command gets the same answer whatever
  // it carries.
  if (!allowed_names().contains(name)) return make_error(not_allowed_text(name));
  // This literal must stay equal to the name built for "open_url" in the group "opener"; if they
  // differ, the address check is skipped.
  if (name == "plugin:opener|open_url" && !url_in_scope(args)) return make_error(address_not_allowed_text());
  return {};
}

}  // namespace tidemarrow::shell
