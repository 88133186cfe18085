/*
 * Descriptors sit in a vector in registration order, and a map leads from each name to its
 * position there. A lookup returns a pointer into the vector, which a later add may leave dangling
 * when the vector grows, so registration has to be over before pointers are kept.
 */
#include "app/dispatch/registry.hh"

#include <algorithm>
#include <stdexcept>

namespace tidemarrow::dispatch {

// Every check comes before either container changes, so a refused command leaves the table as it
// was.
void Registry::add(CommandDescriptor command) {
  if (index_.count(command.name) != 0) {
    throw std::invalid_argument("command registered twice: " + command.name);
  }
  if (!command.right.declared()) throw std::invalid_argument("command declares no right: " + command.name);
  for (const ArgumentRead& read : command.right.arguments) {
    if (std::find(command.decoded.begin(), command.decoded.end(), read) == command.decoded.end()) {
      throw std::invalid_argument("the right of " + command.name + " reads `" + read.key +
                                  "`, which the command does not decode as that kind");
    }
  }
  // The size before the push is the new position: with two commands stored, the third gets 2.
  index_.emplace(command.name, commands_.size());
  commands_.push_back(std::move(command));
}

const CommandDescriptor* Registry::find(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &commands_[it->second];
}

std::vector<std::string> Registry::names() const {
  std::vector<std::string> out;
  out.reserve(commands_.size());
  for (const CommandDescriptor& c : commands_) out.push_back(c.name);
  return out;
}

}  // namespace tidemarrow::dispatch
