/*
 * Fills the registry by handing it to one register function per area, and passes on the options an
 * area needs: the export policy and its hook to the timeline, the wake request to the window, and
 * the Asana options to both Asana areas.
 */
#include "app/commands/register_all.hh"

#include <string>

#include "app/commands/asana_commands.hh"
#include "app/commands/asana_import_commands.hh"
#include "app/commands/auth_commands.hh"
#include "app/commands/comments_commands.hh"
#include "app/commands/feed_commands.hh"
#include "app/commands/log_commands.hh"
#include "app/commands/people_commands.hh"
#include "app/commands/settings_commands.hh"
#include "app/commands/slot_commands.hh"
#include "app/commands/timeline_commands.hh"
#include "app/commands/window_commands.hh"

namespace tidemarrow::commands {

Result<std::filesystem::path> local_export_destination(const dispatch::Context& ctx, std::string_view requested) {
  if (!ctx.session.is_local_account()) return make_error(std::string(kExportRefusedText));
  return std::filesystem::path(std::string(requested));
}

void register_all_commands(dispatch::Registry& registry, const CommandOptions& options) {
  // The export command calls this function without testing it, and an empty std::function throws
  // when called, so the default policy takes its place here. after_export may stay empty, because
  // the export tests it first.
  ExportDestination export_destination =
      options.export_destination ? options.export_destination : ExportDestination(&local_export_destination);
  register_timeline_commands(registry, export_destination, options.after_export);
  register_slot_commands(registry);
  register_settings_commands(registry);
  register_feed_commands(registry);
  register_people_commands(registry);
  register_log_commands(registry);
  register_comments_commands(registry);
  register_auth_commands(registry);
  register_window_commands(registry, options.keep_awake);
  register_asana_commands(registry, options.asana);
  register_asana_import_commands(registry, options.asana);
}

}  // namespace tidemarrow::commands
