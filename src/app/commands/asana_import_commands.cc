/*
 * Runs the three Asana commands that also work on the team's database: an import, a check of one
 * task, and the return of a done task. Their order of steps differs. The import reads its
 * baselines before the job starts, the check writes only after Asana has answered, and the return
 * writes first and drops its pieces again when giving back fails. Imports share one turn, so a
 * second one is refused while the first runs.
 */
#include "base/system_clock.hh"
#include "app/commands/asana_import_commands.hh"

#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/commands/call_actor.hh"
#include "app/commands/call_clocks.hh"
#include "app/commands/value_bounds.hh"
#include "app/dispatch/command.hh"
#include "app/rights/asana_rights.hh"
#include "app/rights/command_rights.hh"
#include "app/rights/signed_in.hh"
#include "asana/asana_state.hh"
#include "asana/assignment_history.hh"
#include "asana/give_back_support.hh"
#include "asana/import_turns.hh"
#include "asana/task_reads.hh"
#include "asana/task_updates.hh"
#include "asana/token_file.hh"
#include "ops/asana/asana_import_db.hh"
#include "ops/asana/import_job.hh"
#include "readmodel/db_state.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::commands {
namespace {

using asana::TokenVault;
using dispatch::command;
using dispatch::Context;
using dispatch::Mode;
using dispatch::optional;
using dispatch::optional_flag;
using dispatch::required;
using dispatch::required_list;
using dispatch::Right;
using dispatch::state;


// The checks that need nothing but the arguments come first, so a bad request neither reads the
// token nor takes the turn. The turn is taken last, just before the work it guards.
Result<asana::ImportResult> run_import(const Context& ctx, const asana::AsanaOptions& options,
                                       AsanaImportTurns& turns, AsanaState& asana_state, db::DbState& db,
                                       std::string workspace_gid, std::vector<PickedPerson> people,
                                       std::optional<ZonedMs> now_ms, bool skip_holidays) {
  TRY(rights::require_signed_in(ctx));
  // The page always sends its now; without one, the call's clock.
  const ZonedMs now = now_ms.value_or(now_of(ctx, db));
  if (people.empty()) return make_error(std::string(kSelectAtLeastOnePerson));
  for (const PickedPerson& person : people) {
    // An empty gid would list the whole workspace's tasks as this person's.
    if (person.gid.empty()) return make_error(std::string(kPickedPersonWithoutGid));
  }
  TRY_ASSIGN(std::string token, asana::asana_token(TokenVault(asana_state, options.keyring)));
  // Taking the turn does not wait: a second import gets an error at once instead of queueing
  // behind the first. The lock is held by this local until the function returns, so it covers the
  // whole job and is let go on each error path too.
  const std::unique_lock<std::mutex> turn = turns.try_take();
  if (!turn.owns_lock()) return make_error(std::string(kImportAlreadyRunning));
  // Read inside the turn, so that another import cannot finish between this read and the job that
  // relies on it.
  TRY_ASSIGN(ImportBaselines baselines, db::read_import_baselines(db, now));

  asana::ImportJobInput input;
  input.token = std::move(token);
  input.fetch.workspace_gid = std::move(workspace_gid);
  input.fetch.people = std::move(people);
  input.fetch.baselines = std::move(baselines);
  input.fetch.zone = db.calendar()->app_zone();
  input.now_ms = now;
  input.skip_holidays = skip_holidays;
  input.actor = actor_of(ctx);
  input.clocks = clocks_of(ctx);
  // Progress goes to the page that started the import, and to no other.
  const asana::ProgressSink progress = [&ctx](const ImportProgress& step) {
    dispatch::emit_event(ctx, asana::kImportProgressEvent, asana::import_progress_json(step));
  };
  // The progress sink refers to this call's ctx, so it may be used only while the job runs, not
  // kept after it.
  return asana::asana_import_job(db, options.connection, std::move(input), progress);
}

// Answers a snapshot only when the check changed something; an empty success means that there was
// nothing to do.
Result<std::optional<TimelineSnapshot>> check_task(const Context& ctx, const asana::AsanaOptions& options,
                                                   AsanaState& asana_state, db::DbState& db,
                                                   const std::string& task_gid, ZonedMs now_ms) {
  TRY(rights::require_signed_in(ctx));
  TRY_ASSIGN(std::vector<PiecePair> pieces, db::active_asana_pieces(db, task_gid));
  // A task without active pieces ends here, before a token is needed, so this case succeeds even
  // with Asana not connected.
  if (pieces.empty()) return std::optional<TimelineSnapshot>{};
  TRY_ASSIGN(const std::string token, asana::asana_token(TokenVault(asana_state, options.keyring)));
  const asana::TaskStateResult state = asana::task_state_job(token, task_gid, options.connection);
  // A failed read must stay apart from a task that is gone: taking one for the other would delete
  // the task's pieces because of a passing connection error.
  if (const auto* failed = std::get_if<asana::TaskStateError>(&state)) return make_error(failed->text);
  if (std::holds_alternative<asana::TaskGone>(state)) {
    TRY_ASSIGN(TimelineSnapshot removed, db::delete_asana_tasks(db, {task_gid}, actor_of(ctx), clocks_of(ctx)));
    return std::optional<TimelineSnapshot>(std::move(removed));
  }
  std::vector<asana::ActivePiece> active;
  active.reserve(pieces.size());
  for (PiecePair& p : pieces) active.emplace_back(std::move(p.slot_id), std::move(p.person_gid));
  // The task's state alone does not decide: the job picks which of the active pieces are complete,
  // given each one's slot and person. With none picked, nothing is written.
  asana::PiecesToComplete chosen = asana::pieces_to_complete_job(token, active, task_gid, state, options.connection);
  if (chosen.slot_ids.empty()) return std::optional<TimelineSnapshot>{};
  TRY_ASSIGN(TimelineSnapshot completed, db::complete_asana_tasks(db, chosen.slot_ids, chosen.modified, now_ms,
                                                                  actor_of(ctx), clocks_of(ctx)));
  return std::optional<TimelineSnapshot>(std::move(completed));
}

// The local return is made first because its result supplies what Asana is sent: the new piece,
// its person and the due date.
Result<TimelineSnapshot> return_done(const Context& ctx, const asana::AsanaOptions& options, AsanaState& asana_state,
                                     db::DbState& db, const std::string& slot_id, ZonedMs now_ms) {
  TRY(rights::require_signed_in(ctx));
  TRY_ASSIGN(const std::string token, asana::asana_token(TokenVault(asana_state, options.keyring)));
  // Taken once, so that dropping the pieces runs under the same actor and clocks as making them.
  const db::SlotActor actor = actor_of(ctx);
  const db::Clocks clocks = clocks_of(ctx);
  TRY_ASSIGN(db::ReturnedTask returned, db::db_asana_return_done(db, slot_id, now_ms, actor, clocks));

  // Stays null when the snapshot has no slot with the returned id, which ends in the
  // kNewSlotNotMade error below.
  const Slot* found = nullptr;
  for (const Slot& s : returned.timeline.slots) {
    if (s.id == returned.return_task_id) {
      found = &s;
      break;
    }
  }
  const std::optional<Slot> piece = asana::clone_optional_slot(found);
  if (!piece) return make_error(std::string(kNewSlotNotMade));
  std::string person_gid;
  for (const Assignee& a : returned.timeline.assignees) {
    if (a.id == piece->assignee_id) {
      person_gid = a.asana_gid;
      break;
    }
  }
  // Empty both when the assignee is not in the snapshot and when they have no Asana gid. The new
  // pieces are dropped before the error is answered, so the team does not show a return that Asana
  // was never told of.
  if (person_gid.empty()) {
    TRY(db::drop_return_pieces(db, returned.return_task_id, actor, clocks));
    return make_error(std::string(asana::kNoAsanaAccountToGiveBack));
  }
  Status sent = asana::give_back_job(token, piece->asana_gid, person_gid, returned.due_date, options.connection);
  if (!sent.ok()) {
    // If dropping fails as well, its error is answered in place of the one from Asana.
    TRY(db::drop_return_pieces(db, returned.return_task_id, actor, clocks));
    return std::move(sent).error();
  }
  return std::move(returned.timeline);
}

}  // namespace

void register_asana_import_commands(dispatch::Registry& registry, const asana::AsanaOptions& given) {
  auto options = std::make_shared<const asana::AsanaOptions>(given);

  // nowMs may be left out here and then falls back to the call's clock; the two commands below
  // require it.
  registry.add(command("asana_import", Mode::Async, rights::asana_import_right(), state<AsanaState>("state"),
                       state<db::DbState>("db"), state<AsanaImportTurns>("turns"),
                       required<std::string>("workspaceGid"),
                       required_list<PickedPerson>("people", list_bound(ListKind::People, "people")),
                       optional<ZonedMs>("nowMs"), optional_flag("skipHolidays"))
                   .body([options](const Context& ctx, AsanaState& asana, db::DbState& db, AsanaImportTurns& turns,
                                   std::string workspace_gid, std::vector<PickedPerson> people,
                                   std::optional<ZonedMs> now_ms, bool skip_holidays) -> Result<asana::ImportResult> {
                     return run_import(ctx, *options, turns, asana, db, std::move(workspace_gid),
                                       std::move(people), now_ms, skip_holidays);
                   }));

  registry.add(command("asana_check_task", Mode::Async, Right::SignedIn, state<AsanaState>("state"),
                       state<db::DbState>("db"), required<std::string>("taskGid"), required<ZonedMs>("nowMs"))
                   .body([options](const Context& ctx, AsanaState& asana, db::DbState& db, std::string task_gid,
                                   ZonedMs now_ms) -> Result<std::optional<TimelineSnapshot>> {
                     return check_task(ctx, *options, asana, db, task_gid, now_ms);
                   }));

  // The right names the same argument that the body receives as its slot, so the two spellings
  // have to change together.
  registry.add(command("asana_return_done", Mode::Async, rights::admin_over_slot("slotId"),
                       state<AsanaState>("state"), state<db::DbState>("db"), required<std::string>("slotId"),
                       required<ZonedMs>("nowMs"))
                   .body([options](const Context& ctx, AsanaState& asana, db::DbState& db, std::string slot_id,
                                   ZonedMs now_ms) -> Result<TimelineSnapshot> {
                     return return_done(ctx, *options, asana, db, slot_id, now_ms);
                   }));
}

}  // namespace tidemarrow::commands
