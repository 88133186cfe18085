#pragma once
// The Asana commands that work on the timeline: an import of picked
// people's open tasks, the check of one linked task against Asana, and
// giving a done task back. Each runs on the worker pool and takes the
// database lock only inside its database steps, never while Asana is
// asked; the acting person of the call acts, and the timelines answered are
// narrowed for them.

#include <string_view>

#include "app/dispatch/registry.hh"
#include "asana/asana_options.hh"

namespace tidemarrow::commands {

inline constexpr std::string_view kSelectAtLeastOnePerson = "Select at least one person";
inline constexpr std::string_view kPickedPersonWithoutGid = "A picked person has no Asana user id";
inline constexpr std::string_view kImportAlreadyRunning = "An Asana import is already running";
inline constexpr std::string_view kNewSlotNotMade = "The new slot was not made";

void register_asana_import_commands(dispatch::Registry& registry, const asana::AsanaOptions& options);

}  // namespace tidemarrow::commands
