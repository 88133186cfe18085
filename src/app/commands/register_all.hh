#pragma once
// Every command of the program, registered in one place: each area adds its
// own descriptors through its register_…(Registry&), and this calls them
// all. A name no area registers answers "Command X not found".

#include <filesystem>
#include <functional>
#include <string_view>

#include "asana/asana_options.hh"
#include "app/commands/window_commands.hh"
#include "app/dispatch/context.hh"
#include "app/dispatch/registry.hh"
#include "base/result.hh"

namespace tidemarrow::commands {

// The refusal of an export requested by a service session when the service
// has no export policy of its own.
inline constexpr std::string_view kExportRefusedText =
    "An export can only be written into the service's exports folder";

// Turns the `destPath` of an export into the file to write, or refuses it.
using ExportDestination =
    std::function<Result<std::filesystem::path>(const dispatch::Context& ctx, std::string_view requested)>;
// Told of each export once it has been written (e.g. to keep a folder of
// exports from growing without end).
using ExportWritten = std::function<void(const std::filesystem::path& written)>;

struct CommandOptions {
  // Empty: the desktop user's own session (window, command line) writes
  // where it was told, and a service session is refused, since its client's
  // path names a place on the server's disk.
  ExportDestination export_destination;
  // Empty: nothing happens after an export.
  ExportWritten after_export;
  // What keeps the computer awake: only the desktop app has one; without it
  // `set_keep_awake` with `on` true answers that it is not available.
  KeepAwakeRequest keep_awake;
  // Where the Asana client goes and where the token's key may be kept.
  asana::AsanaOptions asana;
};

// The default export policy described above.
Result<std::filesystem::path> local_export_destination(const dispatch::Context& ctx, std::string_view requested);

void register_all_commands(dispatch::Registry& registry, const CommandOptions& options = {});

}  // namespace tidemarrow::commands
