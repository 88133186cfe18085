/*
 * Registers the timeline commands: reading the snapshot, restoring rows, closing holes and
 * exporting the database. Each entry ties a name, a mode and a right to the arguments its handler
 * takes, in the order the handler's parameters list them after the context. The handlers hold
 * little logic: they pass the shared DbState and the arguments on to the db functions, whose
 * results become the answers.
 */
#include "lib/commands/timeline_commands.hh"

#include <optional>
#include <string>
#include <vector>

#include "lib/commands/value_bounds.hh"
#include "lib/dispatch/command.hh"
#include "timeline/db/close_holes.hh"
#include "timeline/db/database_copy.hh"
#include "timeline/db/restore_rows.hh"
#include "timeline/db/snapshot_loading.hh"

namespace tidemarrow::commands {

using dispatch::command;
using dispatch::Context;
using dispatch::Mode;
using dispatch::optional;
using dispatch::required;
using dispatch::Right;
using dispatch::state;
using db::DbState;

// The export handler keeps its own copies of both callbacks, so the arguments passed here need not
// outlive this call. An empty after_export is skipped, while export_destination is called without
// such a test.
void register_timeline_commands(dispatch::Registry& registry, const ExportDestination& export_destination,
                                const ExportWritten& after_export) {
  registry.add(command("get_timeline", Mode::Sync, Right::SignedIn, state<DbState>("state"))
                   .body([](const Context&, DbState& db) { return db::db_get_timeline(db); }));

  registry.add(command("restore_rows", Mode::Sync, Right::SignedIn, state<DbState>("state"),
                       required<std::vector<std::string>>("rowIds"), required<std::vector<Slot>>("slots"),
                       optional<std::vector<std::string>>("holes"))
                   .body([](const Context&, DbState& db, std::vector<std::string> row_ids, std::vector<Slot> slots,
                            std::optional<std::vector<std::string>> holes) -> Result<TimelineSnapshot> {
                     // Checked ahead of the database call, so a refused slot ends the command
                     // before any row is touched.
                     TRY(check_slots(slots));
                     return db::db_restore_rows(db, row_ids, slots, holes);
                   }));

  registry.add(command("close_holes", Mode::Sync, Right::SignedIn, state<DbState>("state"),
                       required<std::vector<std::string>>("ids"))
                   .body([](const Context&, DbState& db, std::vector<std::string> ids) {
                     return db::db_close_holes(db, ids);
                   }));

  // Two steps: the copy, then the snapshot as get_timeline answers it. A
  // failed copy loads nothing; a copy made stays when the load fails.
  registry.add(command("export_database", Mode::Sync, Right::SignedIn, state<DbState>("state"),
                       required<std::string>("destPath"))
                   .body([export_destination, after_export](const Context& ctx, DbState& db,
                                                            std::string dest_path) -> Result<TimelineSnapshot> {
                     TRY_ASSIGN(const std::filesystem::path target, export_destination(ctx, dest_path));
                     TRY(db::copy_database_file(db, target));
                     // Runs once the copy has succeeded and before the snapshot is read, so it has
                     // happened even when that read fails.
                     if (after_export) after_export(target);
                     return db::db_get_timeline(db);
                   }));
}

}  // namespace tidemarrow::commands
