#pragma once
// The permission list of the window "main": which of the shell's own
// commands ("plugin:" + group + "|" + command, e.g. "plugin:dialog|save")
// the page may call, and the address scope of opening links. The program's
// own commands are not in it; they are always callable from the page.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.hh"

namespace tidemarrow::shell {

inline constexpr std::string_view kShellCommandPrefix = "plugin:";

bool is_shell_command(std::string_view name);

// The number of allowed shell commands.
std::size_t allowed_shell_command_count();

// "<name> is not allowed in the window main"
std::string not_allowed_text(std::string_view name);
// "plugin:opener|open_url is not allowed for this address"
std::string address_not_allowed_text();

// Accepts a shell command the list allows, with its arguments inside the
// command's scope; refuses anything else with the texts above.
Status check_shell_permission(std::string_view name, const nlohmann::json& args);

}  // namespace tidemarrow::shell
