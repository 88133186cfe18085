#pragma once
// The timeline commands whose work is the database core's: loading the
// snapshot, restoring rows, closing holes and exporting the database.

#include "app/commands/register_all.hh"
#include "app/dispatch/registry.hh"

namespace tidemarrow::commands {

void register_timeline_commands(dispatch::Registry& registry, const ExportDestination& export_destination,
                                const ExportWritten& after_export = {});

}  // namespace tidemarrow::commands
