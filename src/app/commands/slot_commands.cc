/*
 * Turns the decoded arguments of each slot command into one call of a slot operation, with the
 * acting person and the clocks taken from the call's context. Where a command has values to check
 * or an admin right is claimed, the body settles that first, so the operation starts only with
 * checked values and a decided claim. List arguments declare their largest size along with their
 * name. The commands are grouped in local helpers, which register_slot_commands runs on the same
 * registry.
 */
#include "app/commands/slot_commands.hh"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/acting_account.hh"
#include "app/commands/call_actor.hh"
#include "app/commands/call_clocks.hh"
#include "app/commands/row_version_args.hh"
#include "app/commands/value_bounds.hh"
#include "app/dispatch/command.hh"
#include "base/time_text.hh"
#include "app/rights/command_rights.hh"
#include "app/rights/role_decisions.hh"
#include "timeline/types/time_json.hh"
#include "ops/offline/apply_deltas_for_future.hh"
#include "ops/offline/delta_split_merge.hh"
#include "ops/offline/offline_relay.hh"
#include "ops/slots/create_slot.hh"
#include "ops/slots/delete_cancelled.hh"
#include "ops/slots/delete_slots.hh"
#include "ops/slots/duplicate_slot.hh"
#include "ops/slots/move_slot.hh"
#include "ops/slots/reorder_slots.hh"
#include "ops/slots/restore_deleted.hh"
#include "ops/slots/start_slot_from.hh"
#include "ops/slots/update_slot.hh"

namespace tidemarrow::commands {

using dispatch::command;
using dispatch::Context;
using dispatch::Mode;
using dispatch::optional;
using dispatch::optional_flag;
using dispatch::optional_list;
using dispatch::required;
using dispatch::required_list;
using dispatch::Right;
using dispatch::state;
using db::DbState;
using db::SlotActor;

namespace {

// What a claimed `byAdmin` over the slot comes to for the session's person.
db::AdminClaim admin_claim_of(const Context& ctx, DbState& db, std::string_view slot_id, bool claimed) {
  // The person comes from the session and not from the arguments, so a page can claim the right
  // but cannot name who holds it. An unclaimed right also yields an AdminClaim, so callers pass
  // the result on without a branch.
  return rights::decide_admin_claim(db, ctx.session.person_id(), slot_id, claimed);
}

// The drop's times read here, from the texts the page sent: a start that
// does not read is refused by the operation; a pointer that does not read
// counts as absent.
db::SlotDrop drop_of(std::string slot_id, std::string to_assignee_id, std::string_view start_at,
                     const std::optional<std::string>& pointer_at, std::optional<std::string> row_id) {
  std::optional<ZonedMs> pointer;
  if (pointer_at) pointer = read_zoned_text(*pointer_at);
  // The ids are moved into the drop and the start is turned into a time, so the drop keeps no view
  // of the caller's text.
  return db::SlotDrop{std::move(slot_id), std::move(to_assignee_id), time_of_text(start_at), pointer,
                      std::move(row_id)};
}

// The three edits guard themselves differently: the patch settles an admin claim, the train
// restore compares row versions, and the reorder relies on the right over its row.
void register_edit_commands(dispatch::Registry& registry) {
  // The name given to the right repeats that of an argument below, so renaming slotId means
  // changing both.
  registry.add(command("update_slot", Mode::Sync, rights::slots_of_slot("slotId"), state<DbState>("state"),
                       required<std::string>("slotId"), required<UpdateSlotPatch>("patch"))
                   .body([](const Context& ctx, DbState& db, std::string slot_id,
                            UpdateSlotPatch patch) -> Result<TimelineSnapshot> {
                     // The patch is checked before the claim is decided, so a value out of range
                     // is refused without going to the database state at all.
                     TRY(check_patch(patch));
                     // A byAdmin missing from the patch counts as not claimed.
                     const db::AdminClaim admin = admin_claim_of(ctx, db, slot_id, patch.by_admin.value_or(false));
                     // The offline relay is passed here and in start_slot_from; the other slot
                     // commands do without it.
                     return db::db_update_slot(db, slot_id, patch, admin, actor_of(ctx), now_of(ctx, db), db::offline_relay(), clocks_of(ctx));
                   }));

  // The updates must be sent, while rowVersions may be left out. They also have separate limits:
  // slot updates count against kMostSlotItems, version pairs against kMostRowItems.
  registry.add(command("restore_train_slots", Mode::Sync, rights::restored_train(), state<DbState>("state"),
                       required_list<RestoreSlotUpdate>("updates", list_bound(ListKind::SlotUpdates, "updates")),
                       optional_list<dispatch::TextPair>("rowVersions", list_bound(ListKind::RowVersions, "rowVersions")))
                   .body([](const Context& ctx, DbState& db, std::vector<RestoreSlotUpdate> updates,
                            std::optional<std::vector<dispatch::TextPair>> versions) -> Result<TimelineSnapshot> {
                     TRY(check_restore_updates(updates));
                     // A missing list and an empty one differ: a missing one is refused or gives
                     // an empty optional, while an empty one gives a present list with no
                     // versions. A pair such as [r1, null] becomes r1 with the version "". A
                     // refusal here comes before the operation is called.
                     TRY_ASSIGN(auto based_on, row_versions_of(ctx, std::move(versions)));
                     return db::db_restore_train_slots(db, updates, actor_of(ctx), based_on, clocks_of(ctx));
                   }));

  // The right is decided by the row, not by the single slots. The ids go on in the order sent,
  // since that order is the new arrangement.
  registry.add(command("reorder_slots", Mode::Sync, rights::slots_of_row("rowId"), state<DbState>("state"),
                       required<std::string>("rowId"),
                       required_list<std::string>("orderedIds", list_bound(ListKind::SlotIds, "orderedIds")))
                   .body([](const Context& ctx, DbState& db, std::string row_id, std::vector<std::string> ids) {
                     return db::db_reorder_slots(db, row_id, ids, actor_of(ctx), clocks_of(ctx));
                   }));
}

// The Offline commands take the call's clock for the planning edge; a
// claimed `byAdmin` counts only when the acting person holds that right,
// which is decided before the operation runs.
void register_offline_commands(dispatch::Registry& registry) {
  registry.add(command("start_slot_from", Mode::Sync, rights::slots_of_slot("slotId"), state<DbState>("state"),
                       required<std::string>("slotId"), required<ZonedMs>("atMs"))
                   .body([](const Context& ctx, DbState& db, std::string slot_id,
                            ZonedMs at_ms) -> Result<TimelineSnapshot> {
                     // This is the plain range check; it makes no exception for an unreadable
                     // time, as the check on a drop's start does.
                     TRY(check_time_ms(at_ms));
                     // Two times go in: atMs is the one the page chose, now_of the call's own.
                     // They may differ, so neither can stand in for the other.
                     return db::db_start_slot_from(db, slot_id, at_ms, actor_of(ctx), now_of(ctx, db), db::offline_relay(), clocks_of(ctx));
                   }));

  registry.add(command("split_delta", Mode::Sync, rights::slots_of_slot("slotId"), state<DbState>("state"),
                       required<std::string>("slotId"), required<ZonedMs>("atMs"), optional_flag("byAdmin"))
                   .body([](const Context& ctx, DbState& db, std::string slot_id, ZonedMs at_ms,
                            bool by_admin) -> Result<TimelineSnapshot> {
                     // The time is checked first, so a bad atMs is refused before the claim is
                     // decided.
                     TRY(check_time_ms(at_ms));
                     const db::AdminClaim admin = admin_claim_of(ctx, db, slot_id, by_admin);
                     return db::db_split_delta(db, slot_id, at_ms, admin, actor_of(ctx), now_of(ctx, db), clocks_of(ctx));
                   }));

  // This command names two slots, so it asks for slot_pair where its neighbours ask for
  // slots_of_slot. Its body has no TRY and can leave its return type to be deduced; a body that
  // uses TRY has to name the type, as split_delta does, because the early return and the last one
  // differ in type.
  registry.add(command("merge_deltas", Mode::Sync, rights::slot_pair(), state<DbState>("state"),
                       required<std::string>("slotId"), required<std::string>("otherId"), optional_flag("byAdmin"))
                   .body([](const Context& ctx, DbState& db, std::string slot_id, std::string other_id, bool by_admin) {
                     // The claim is decided over slotId, the first of the two slots.
                     const db::AdminClaim admin = admin_claim_of(ctx, db, slot_id, by_admin);
                     return db::db_merge_deltas(db, slot_id, other_id, admin, actor_of(ctx), now_of(ctx, db), clocks_of(ctx));
                   }));

  // The flag arrives as a plain bool, so there is no absent case to handle here, unlike byAdmin
  // inside the patch of update_slot.
  registry.add(command("apply_deltas_for_future", Mode::Sync, rights::slots_of_slot("slotId"), state<DbState>("state"),
                       required<std::string>("slotId"), optional_flag("byAdmin"))
                   .body([](const Context& ctx, DbState& db, std::string slot_id, bool by_admin) {
                     const db::AdminClaim admin = admin_claim_of(ctx, db, slot_id, by_admin);
                     // The call's now stands before the admin claim here, the reverse of the split
                     // and the merge.
                     return db::db_apply_deltas_for_future(db, slot_id, now_of(ctx, db), admin, actor_of(ctx), clocks_of(ctx));
                   }));
}

// The two drops are built by one local lambda, while create_slot is registered by itself because
// its arguments and checks are its own. The lambda may hold the registry by reference, since it is
// used only before this function returns.
void register_drop_commands(dispatch::Registry& registry) {
  // Both drops take the same arguments and checks; only the operation
  // differs. The page sends no time: the move takes its own now.
  const auto add_drop = [&registry](std::string name, auto operation) {
    // The body holds its own copy of operation. It runs when the command is called, long after
    // add_drop has returned, so a reference to the parameter would dangle.
    registry.add(command(std::move(name), Mode::Sync, rights::slot_drop(), state<DbState>("state"),
                         required<std::string>("slotId"), required<std::string>("toAssigneeId"),
                         required<std::string>("startAt"), optional<std::string>("pointerAt"),
                         optional<std::string>("rowId"))
                     .body([operation](const Context& ctx, DbState& db, std::string slot_id,
                                       std::string to_assignee_id, std::string start_at,
                                       std::optional<std::string> pointer_at,
                                       std::optional<std::string> row_id) -> Result<TimelineSnapshot> {
                       // start_at is passed as a view of the body's own string, which outlives the
                       // call, while the ids and the row are moved and must not be read again
                       // below.
                       const db::SlotDrop drop = drop_of(std::move(slot_id), std::move(to_assignee_id), start_at,
                                                         pointer_at, std::move(row_id));
                       // A start that did not read passes this check and reaches the operation,
                       // which refuses it. One that did read must lie within the time range.
                       TRY(check_time_text(drop.start_at));
                       // An unreadable pointer has already become absent, so a pointer that is
                       // still present is held to the range and a missing one passes.
                       TRY(check_time_text(drop.pointer_at));
                       // Both operations are called with the same three arguments, which is what
                       // lets one body serve them. Each takes what else it needs from the context.
                       return operation(ctx, db, drop);
                     }));
  };
  // This adapter and the next capture nothing: the actor, the now and the clocks are worked out
  // anew on each call, not once at registration.
  add_drop("move_slot", [](const Context& ctx, DbState& db, const db::SlotDrop& drop) {
    return db::db_move_slot(db, drop, actor_of(ctx), now_of(ctx, db), clocks_of(ctx));
  });
  add_drop("duplicate_slot", [](const Context& ctx, DbState& db, const db::SlotDrop& drop) {
    return db::db_duplicate_slot(db, drop, actor_of(ctx), now_of(ctx, db), clocks_of(ctx));
  });

  // `nowMs` and `startMs` reach the operation as given, absent included;
  // the command's own now only stands in where the page sent none. The
  // page always sends `partial`, its fields each optional.
  registry.add(command("create_slot", Mode::Sync, rights::slots_of_person("assigneeId"), state<DbState>("state"),
                       required<std::string>("assigneeId"), required<CreateSlotPartial>("partial"),
                       optional<std::string>("rowId"), optional<ZonedMs>("nowMs"),
                       optional_flag("skipHolidays"), optional<ZonedMs>("startMs"))
                   .body([](const Context& ctx, DbState& db, std::string assignee_id, CreateSlotPartial partial,
                            std::optional<std::string> row_id, std::optional<ZonedMs> now_ms,
                            bool skip_holidays, std::optional<ZonedMs> start_ms) -> Result<TimelineSnapshot> {
                     TRY(check_partial(partial));
                     // An absent now or start passes, because the check for an optional time
                     // answers success when there is none.
                     TRY(check_time_ms(now_ms));
                     TRY(check_time_ms(start_ms));
                     // The request is filled by position, so the order here must follow the fields
                     // of NewSlotRequest. now_ms and start_ms have the same type, and swapping
                     // them would still compile. The partial is moved only after its check has
                     // read it.
                     const db::NewSlotRequest request{std::move(assignee_id), std::move(partial),
                                                      std::move(row_id),
                                                      now_ms, skip_holidays, start_ms};
                     return db::db_create_slot(db, request, actor_of(ctx), now_of(ctx, db), clocks_of(ctx));
                   }));
}

// Every removal here finds its target by one slot id, while the restore takes whole slots and
// comments back, since it cannot look up what has been deleted.
void register_removal_commands(dispatch::Registry& registry) {
  registry.add(command("delete_slot", Mode::Sync, rights::slots_of_slot("slotId"), state<DbState>("state"),
                       required<std::string>("slotId"))
                   .body([](const Context& ctx, DbState& db, std::string slot_id) {
                     return db::db_delete_slot(db, slot_id, actor_of(ctx), clocks_of(ctx));
                   }));

  // Takes a slot id and the same right as delete_slot, not a task key; the operation called is
  // what sets the two apart.
  registry.add(command("delete_task", Mode::Sync, rights::slots_of_slot("slotId"), state<DbState>("state"),
                       required<std::string>("slotId"))
                   .body([](const Context& ctx, DbState& db, std::string slot_id) {
                     return db::db_delete_task(db, slot_id, actor_of(ctx), clocks_of(ctx));
                   }));

  // The claimed actor and general-admin right count only as far as the
  // person who really acts is that person and holds that right.
  registry.add(command("delete_cancelled", Mode::Sync, rights::slots_of_slot("slotId"), state<DbState>("state"),
                       required<std::string>("slotId"), required<std::string>("byAssigneeId"),
                       optional_flag("generalAdmin"))
                   .body([](const Context& ctx, DbState& db, std::string slot_id, std::string by_assignee_id,
                            bool general_admin) {
                     // Both claims are weighed against the session's person in one step. Only the
                     // decided removal goes on to the operation; by_assignee_id and general_admin
                     // are not used after this.
                     const db::MissedRecordRemoval removal = rights::decide_missed_record_removal(
                         db, ctx.session.person_id(), slot_id, by_assignee_id, general_admin);
                     return db::db_delete_cancelled(db, slot_id, removal, actor_of(ctx), clocks_of(ctx));
                   }));

  // Both lists are required, so a restore without comments still has to send an empty list.
  registry.add(command("restore_deleted_slots", Mode::Sync, rights::restored_slots(), state<DbState>("state"),
                       required_list<Slot>("slots", list_bound(ListKind::Slots, "slots")),
                       required_list<SlotComment>("comments", list_bound(ListKind::Comments, "comments")))
                   .body([](const Context& ctx, DbState& db, std::vector<Slot> slots,
                            std::vector<SlotComment> comments) -> Result<TimelineSnapshot> {
                     // The first slot that fails refuses the whole restore before the operation is
                     // called, so no part of the list is restored.
                     TRY(check_slots(slots));
                     // The desktop user's own session restores comments as sent
                     // (that user holds the database file anyway); a service
                     // session under their stored authors or as the person who acts.
                     const db::CommentAuthors authors =
                         ctx.session.is_local_account() ? db::CommentAuthors::AsSent : db::CommentAuthors::Acting;
                     return db::db_restore_deleted_slots(db, slots, comments, actor_of(ctx), authors, clocks_of(ctx));
                   }));
}

}  // namespace

void register_slot_commands(dispatch::Registry& registry) {
  // None of these helpers uses what another has added; they share only the registry.
  register_edit_commands(registry);
  register_offline_commands(registry);
  register_drop_commands(registry);
  register_removal_commands(registry);
}

}  // namespace tidemarrow::commands
