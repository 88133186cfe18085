#pragma once
// The table of commands, filled once at start by one register_…(Registry&)
// per area and read only afterwards. Names match exactly (case matters).

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatch/command.hh"

namespace tidemarrow::dispatch {

class Registry {
 public:
  // Adds a command. A name registered twice, a command that declares no
  // right, and a right that reads an argument the command does not decode
  // (by key and kind) are programming errors, refused with
  // std::invalid_argument so that they show at the first start.
  void add(CommandDescriptor command);

  // The command of exactly this name, or nullptr.
  const CommandDescriptor* find(std::string_view name) const;
  std::size_t size() const { return commands_.size(); }
  // Every command name, in registration order.
  std::vector<std::string> names() const;

 private:
  std::vector<CommandDescriptor> commands_;
  std::map<std::string, std::size_t, std::less<>> index_;
};

}  // namespace tidemarrow::dispatch
