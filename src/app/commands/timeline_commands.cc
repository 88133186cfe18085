#include "app/commands/timeline_commands.hh"

#include <optional>
#include <string>
#include <vector>

#include "app/commands/call_clocks.hh"
#include "app/commands/row_version_args.hh"
#include "app/commands/value_bounds.hh"
#include "app/dispatch/command.hh"
#include "app/rights/command_rights.hh"
#include "ops/files/database_copy.hh"
#include "ops/slots/close_holes.hh"
#include "ops/slots/restore_rows.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"

namespace tidemarrow::commands {

using dispatch::command;
using dispatch::Context;
using dispatch::Mode;
using dispatch::optional;
using dispatch::optional_list;
using dispatch::required;
using dispatch::required_list;
using dispatch::Right;
using dispatch::state;
using db::DbState;

void register_timeline_commands(dispatch::Registry& registry, const ExportDestination& export_destination,
                                const ExportWritten& after_export) {
  // A read: it may lay rows out again and store what moved, but only as a
  // fresh load would have them anyway, so it runs beside other reads.
  registry.add(command("get_timeline", Mode::Sync, Right::SignedIn, state<DbState>("state"))
                   .reads_only()
                   .body([](const Context& ctx, DbState& db) { return db::db_get_timeline(db, ctx.session.viewer(), clocks_of(ctx)); }));

  // The cheap question an open page asks now and then: has anything been
  // written since its snapshot? The stamp as stored, "" before any write;
  // it reads one key and lays nothing out.
  registry.add(command("get_updated_at", Mode::Sync, Right::SignedIn, state<DbState>("state"))
                   .reads_only()
                   .body([](const Context&, DbState& db) -> Result<std::string> {
                     DbState::Lock held = db.lock();
                     TRY_ASSIGN(const std::optional<std::string> stamp,
                                db::read_meta_value(held.conn(), db::meta_key::kUpdatedAt));
                     return stamp.value_or(std::string());
                   }));

  registry.add(command("restore_rows", Mode::Sync, rights::restored_rows(), state<DbState>("state"),
                       required_list<std::string>("rowIds", list_bound(ListKind::Rows, "rowIds")),
                       required_list<Slot>("slots", list_bound(ListKind::Slots, "slots")),
                       optional_list<std::string>("holes", list_bound(ListKind::Holes, "holes")),
                       optional_list<dispatch::TextPair>("rowVersions", list_bound(ListKind::RowVersions, "rowVersions")))
                   .body([](const Context& ctx, DbState& db, std::vector<std::string> row_ids, std::vector<Slot> slots,
                            std::optional<std::vector<std::string>> holes,
                            std::optional<std::vector<dispatch::TextPair>> versions) -> Result<TimelineSnapshot> {
                     TRY(check_slots(slots));
                     TRY_ASSIGN(auto based_on, row_versions_of(ctx, std::move(versions)));
                     return db::db_restore_rows(db, ctx.session.viewer(), row_ids, slots, holes, based_on, clocks_of(ctx));
                   }));

  registry.add(command("close_holes", Mode::Sync, rights::slots_of_slots("ids"), state<DbState>("state"),
                       required_list<std::string>("ids", list_bound(ListKind::SlotIds, "ids")))
                   .body([](const Context& ctx, DbState& db, std::vector<std::string> ids) {
                     return db::db_close_holes(db, ids, ctx.session.viewer(), clocks_of(ctx));
                   }));

  // Two steps: the copy, then the snapshot as get_timeline answers it. A
  // failed copy loads nothing; a copy made stays when the load fails.
  registry.add(command("export_database", Mode::Sync, rights::general_admin_export(), state<DbState>("state"),
                       required<std::string>("destPath"))
                   .body([export_destination, after_export](const Context& ctx, DbState& db,
                                                            std::string dest_path) -> Result<TimelineSnapshot> {
                     TRY_ASSIGN(const std::filesystem::path target, export_destination(ctx, dest_path));
                     TRY(db::copy_database_file(db, target));
                     if (after_export) after_export(target);
                     return db::db_get_timeline(db, ctx.session.viewer(), clocks_of(ctx));
                   }));
}

}  // namespace tidemarrow::commands
