#include "app/rights/command_rights.hh"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatch/command.hh"
#include "store/row_owner.hh"
#include "timeline/types/command_args.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/snapshot.hh"
#include "timeline/visibility/visibility.hh"

namespace tidemarrow::rights {
namespace {

Error refusal(std::string_view text) { return make_error(std::string(text)); }

// One call under check: who acts and the stored roles. The arguments a
// rule checks are handed to it as values (see `checked`).
struct RightsCall {
  std::string_view acting;
  db::Connection& conn;
  RoleScope scope;
  Visibility visible;

  ActingPerson actor() const { return acting.empty() ? ActingPerson{} : ActingPerson{acting}; }
};

Visibility visibility_of(const RoleScope& scope, std::string_view acting) {
  std::vector<Assignee> people;
  people.reserve(scope.people.size());
  for (const RolePerson& p : scope.people) {
    Assignee a;
    a.id = p.id;
    a.team_id = p.team_id;
    a.admin = p.admin;
    a.lead_id = p.lead_id;
    a.general_admin = p.general_admin;
    people.push_back(std::move(a));
  }
  std::vector<Team> teams;
  teams.reserve(scope.departments.size());
  for (const RoleDepartment& d : scope.departments) {
    Team t;
    t.id = d.id;
    t.admin_id = d.admin_id;
    teams.push_back(std::move(t));
  }
  return visible_people(people, teams, acting);
}

using db::owner_of_slot;

// --- slots ----------------------------------------------------------------------

Status may_change_slots_of(const RightsCall& call, std::string_view person_id) {
  if (!call.visible.sees(std::string(person_id))) return refusal(kCantChangeSlots);
  return {};
}

// A slot that is not stored is left to the command ("This slot no longer
// exists" and the like).
Status may_change_slot(const RightsCall& call, std::string_view slot_id) {
  TRY_ASSIGN(const std::optional<std::string> owner, owner_of_slot(call.conn, slot_id));
  if (owner) TRY(may_change_slots_of(call, *owner));
  return {};
}

// The texts of a list as one JSON array, for `json_each`: a list is looked
// up with one statement, however long it is.
std::string json_list(const std::vector<std::string_view>& texts) {
  nlohmann::json list = nlohmann::json::array();
  for (std::string_view t : texts) list.push_back(t);
  return list.dump();
}

// The first two columns of every row `sql` gives with the list as ?1.
Result<std::vector<std::pair<std::string, std::string>>> pairs_for(db::Connection& conn, std::string_view sql,
                                                                    const std::vector<std::string_view>& texts) {
  std::vector<std::pair<std::string, std::string>> out;
  if (texts.empty()) return out;
  TRY_ASSIGN(db::Statement stmt, conn.prepare_cached(sql));
  TRY(stmt.bind_all(json_list(texts)));
  while (true) {
    TRY_ASSIGN(const bool has_row, stmt.step());
    if (!has_row) break;
    TRY_ASSIGN(std::string first, stmt.text(0));
    TRY_ASSIGN(std::string second, stmt.text(1));
    out.emplace_back(std::move(first), std::move(second));
  }
  return out;
}

// Stored slot id -> its person, for the listed ids that are stored.
Result<std::unordered_map<std::string, std::string>> owners_of_slots(const RightsCall& call,
                                                                     const std::vector<std::string_view>& ids) {
  TRY_ASSIGN(auto rows, pairs_for(call.conn,
                                  "SELECT id, COALESCE(assignee_id, '') FROM slots"
                                  " WHERE id IN (SELECT value FROM json_each(?1))",
                                  ids));
  return std::unordered_map<std::string, std::string>(rows.begin(), rows.end());
}

// Stored row id -> its person, for the listed ids that are stored.
Result<std::unordered_map<std::string, std::string>> owners_of_rows(const RightsCall& call,
                                                                    const std::vector<std::string_view>& ids) {
  TRY_ASSIGN(auto rows, pairs_for(call.conn,
                                  "SELECT id, COALESCE(assignee_id, '') FROM person_rows"
                                  " WHERE id IN (SELECT value FROM json_each(?1))",
                                  ids));
  return std::unordered_map<std::string, std::string>(rows.begin(), rows.end());
}

Status may_change_owners(const RightsCall& call, const std::unordered_map<std::string, std::string>& owners) {
  for (const auto& [id, owner] : owners) TRY(may_change_slots_of(call, owner));
  return {};
}

// The stored slots of these ids, wherever they lie.
Status may_change_slots(const RightsCall& call, const std::vector<std::string_view>& ids) {
  TRY_ASSIGN(const auto owners, owners_of_slots(call, ids));
  return may_change_owners(call, owners);
}

// The rows' people, and the person of every slot stored on them: a row
// whose slots are not all its person's must not hand the others over either.
Status may_change_rows(const RightsCall& call, const std::vector<std::string_view>& row_ids,
                       const std::unordered_map<std::string, std::string>& row_owners) {
  TRY(may_change_owners(call, row_owners));
  TRY_ASSIGN(const auto people, pairs_for(call.conn,
                                          "SELECT DISTINCT COALESCE(assignee_id, ''), '' FROM slots"
                                          " WHERE row_id IN (SELECT value FROM json_each(?1))",
                                          row_ids));
  for (const auto& [person, unused] : people) TRY(may_change_slots_of(call, person));
  return {};
}

Status may_change_row(const RightsCall& call, std::string_view row_id) {
  const std::vector<std::string_view> ids{row_id};
  TRY_ASSIGN(const auto owners, owners_of_rows(call, ids));
  return may_change_rows(call, ids, owners);
}

std::vector<std::string_view> views_of(const std::vector<std::string>& texts) {
  return std::vector<std::string_view>(texts.begin(), texts.end());
}

// Restored slots replace stored ones by id and land on the row they name:
// the slot's new person, the stored slot's person and the row must all be
// changeable, and the row must be the slot's own person's. Each kind of
// lookup is one statement over the whole list. `more_rows` are rows the
// call rewrites besides the slots' own.
Status check_slot_records(const RightsCall& call, const std::vector<Slot>& slots,
                          const std::vector<std::string>& more_rows = {}) {
  std::vector<std::string_view> ids;
  std::vector<std::string_view> rows;
  std::unordered_set<std::string_view> seen_rows;
  ids.reserve(slots.size());
  for (const Slot& slot : slots) {
    TRY(may_change_slots_of(call, slot.assignee_id));
    ids.push_back(slot.id);
    if (!slot.row_id.empty() && seen_rows.insert(slot.row_id).second) rows.push_back(slot.row_id);
  }
  for (const std::string& row : more_rows) {
    if (seen_rows.insert(row).second) rows.push_back(row);
  }
  TRY(may_change_slots(call, ids));
  TRY_ASSIGN(const auto row_owners, owners_of_rows(call, rows));
  for (const Slot& slot : slots) {
    if (slot.row_id.empty()) continue;
    const auto owner = row_owners.find(slot.row_id);
    if (owner == row_owners.end() || owner->second != slot.assignee_id) return refusal(kSlotOnAnotherRow);
  }
  return may_change_rows(call, rows, row_owners);
}

// A restored comment sits on one of the restored slots (checked above) or
// on a stored slot the caller may change; a comment of no slot at all is
// refused. Whose name it carries is the operation's business.
Status check_comment_records(const RightsCall& call, const std::vector<Slot>& slots,
                             const std::vector<SlotComment>& comments) {
  std::unordered_set<std::string_view> restored;
  for (const Slot& slot : slots) restored.insert(slot.id);
  std::vector<std::string_view> others;
  for (const SlotComment& comment : comments) {
    if (!restored.contains(comment.slot_id)) others.push_back(comment.slot_id);
  }
  TRY_ASSIGN(const auto owners, owners_of_slots(call, others));
  for (std::string_view slot_id : others) {
    if (!owners.contains(std::string(slot_id))) return refusal(kCommentOfNoSlot);
  }
  return may_change_owners(call, owners);
}

Status restore_deleted_rights(const RightsCall& call, const std::vector<Slot>& slots,
                              const std::vector<SlotComment>& comments) {
  TRY(check_slot_records(call, slots));
  return check_comment_records(call, slots, comments);
}

Status drop_rights(const RightsCall& call, const std::string& slot_id, const std::string& to_person_id) {
  TRY(may_change_slot(call, slot_id));
  return may_change_slots_of(call, to_person_id);
}

Status restore_train_rights(const RightsCall& call, const std::vector<RestoreSlotUpdate>& updates) {
  std::vector<std::string_view> ids;
  ids.reserve(updates.size());
  for (const RestoreSlotUpdate& update : updates) ids.push_back(update.id);
  return may_change_slots(call, ids);
}

Status restore_rows_rights(const RightsCall& call, const std::vector<std::string>& rows,
                           const std::vector<Slot>& slots) {
  return check_slot_records(call, slots, rows);
}

// --- comments -------------------------------------------------------------------

// The comment's author may change it; anyone else needs to be an admin over
// the slot's person, or a peer could rewrite words that stay under another
// person's name. A comment not stored under that slot is left to the
// command ("Comment not found").
Status comment_rights(const RightsCall& call, const std::string& slot_id, const std::string& comment_id) {
  TRY(may_change_slot(call, slot_id));
  TRY_ASSIGN(const std::optional<std::string> author,
             call.conn.query_optional("SELECT COALESCE(author_id, '') FROM comments WHERE id = ?1 AND slot_id = ?2",
                                      [](const db::Statement& row) { return row.text(0); }, comment_id, slot_id));
  if (!author) return {};
  TRY_ASSIGN(const std::optional<std::string> owner, owner_of_slot(call.conn, slot_id));
  if (!may_change_comment(call.scope, call.actor(), *author, owner.value_or(std::string()))) {
    return refusal(kCantChangeComment);
  }
  return {};
}

// --- people -----------------------------------------------------------------------

// Someone else whom the acting person manages.
Status managed_other(const RightsCall& call, const std::string& person_id) {
  if (!offers_person_menu(call.scope, call.actor(), person_id)) return refusal(kCantChangePerson);
  return {};
}

// One's own profile, or a managed person's.
Status own_or_managed(const RightsCall& call, const std::string& person_id) {
  if (person_id != call.acting && !manages_person(call.scope, call.actor(), person_id)) {
    return refusal(kCantChangePerson);
  }
  return {};
}

// The listed people trade places: each stored one must be managed.
Status reorder_people_rights(const RightsCall& call, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    if (call.scope.person(id) != nullptr && !manages_person(call.scope, call.actor(), id)) {
      return refusal(kCantChangePerson);
    }
  }
  return {};
}

// --- departments and settings --------------------------------------------------------

Status general_admin_only(const RightsCall& call) {
  if (!offers_department_admin(call.scope, call.actor())) return refusal(kOnlyGeneralAdminDepartments);
  return {};
}

Status department_edit(const RightsCall& call, const std::string& team_id) {
  if (!offers_department_edit(call.scope, call.actor(), team_id)) return refusal(kCantChangeDepartment);
  return {};
}

Status team_settings(const RightsCall& call) {
  if (!offers_team_settings(call.scope, call.actor())) return refusal(kTeamSettingsRefusal);
  return {};
}

// --- team-wide operations of a general admin ------------------------------------

// Moving the team's time zone moves every stored time of everyone.
Status team_time_zone(const RightsCall& call) {
  if (!is_general_admin(call.scope, call.actor())) return refusal(kOnlyGeneralAdminTimeZone);
  return {};
}

// An export is a copy of everybody's data.
Status database_export(const RightsCall& call) {
  if (!is_general_admin(call.scope, call.actor())) return refusal(kOnlyGeneralAdminExport);
  return {};
}

// Runs `rule` over the stored roles of the session's person, read under
// the database lock.
Status with_rights_call(const dispatch::RightCall& call, const std::function<Status(const RightsCall&)>& rule) {
  db::DbState* state = call.states.find<db::DbState>();
  if (state == nullptr) return dispatch::state_missing_error(call.command, "state");
  db::DbState::Lock held = state->lock();
  const std::string_view acting = call.context.session.person_id();
  TRY_ASSIGN(RoleScope scope, load_role_scope(held.conn()));
  Visibility visible = visibility_of(scope, acting);
  const RightsCall rights_call{acting, held.conn(), std::move(scope), std::move(visible)};
  return rule(rights_call);
}

// The right named `name` over the arguments `keys`: `rule` is called as
// rule(rights_call, value...) with each key's decoded value.
template <class Rule, class... T>
dispatch::Right checked(std::string name, Rule rule, dispatch::Needed<T>... keys) {
  return dispatch::right_over(
      std::move(name),
      [rule = std::move(rule)](const dispatch::RightCall& call, const T&... values) -> Status {
        return with_rights_call(call, [&](const RightsCall& c) { return rule(c, values...); });
      },
      std::move(keys)...);
}

std::string in_backticks(std::string_view key) { return "`" + std::string(key) + "`"; }

}  // namespace

Result<RoleScope> load_role_scope(db::Connection& conn) {
  RoleScope scope;
  {
    TRY_ASSIGN(db::Statement people,
               conn.prepare_cached("SELECT id, COALESCE(team_id, ''), COALESCE(admin, 0), COALESCE(lead_id, ''), "
                                   "COALESCE(general_admin, 0) FROM assignees"));
    while (true) {
      TRY_ASSIGN(const bool has_row, people.step());
      if (!has_row) break;
      RolePerson p;
      TRY_ASSIGN(p.id, people.text(0));
      TRY_ASSIGN(p.team_id, people.text(1));
      TRY_ASSIGN(const std::int64_t admin, people.integer(2));
      TRY_ASSIGN(p.lead_id, people.text(3));
      TRY_ASSIGN(const std::int64_t general_admin, people.integer(4));
      p.admin = admin != 0;
      p.general_admin = general_admin != 0;
      scope.people.push_back(std::move(p));
    }
  }
  TRY_ASSIGN(db::Statement teams, conn.prepare_cached("SELECT id, COALESCE(admin_id, '') FROM teams"));
  while (true) {
    TRY_ASSIGN(const bool has_row, teams.step());
    if (!has_row) break;
    RoleDepartment d;
    TRY_ASSIGN(d.id, teams.text(0));
    TRY_ASSIGN(d.admin_id, teams.text(1));
    scope.departments.push_back(std::move(d));
  }
  return scope;
}

using dispatch::needs;
using StringList = std::vector<std::string>;

dispatch::Right slots_of_slot(std::string key) {
  return checked("may change the slots of the person of slot " + in_backticks(key),
                 [](const RightsCall& c, const std::string& slot_id) { return may_change_slot(c, slot_id); },
                 needs<std::string>(key));
}

dispatch::Right slots_of_slots(std::string key) {
  return checked("may change the slots of the people of the slots " + in_backticks(key),
                 [](const RightsCall& c, const StringList& ids) { return may_change_slots(c, views_of(ids)); },
                 needs<StringList>(key));
}

dispatch::Right slots_of_person(std::string key) {
  return checked("may change the slots of person " + in_backticks(key),
                 [](const RightsCall& c, const std::string& person_id) { return may_change_slots_of(c, person_id); },
                 needs<std::string>(key));
}

dispatch::Right slots_of_row(std::string key) {
  return checked("may change the slots of the people of row " + in_backticks(key),
                 [](const RightsCall& c, const std::string& row_id) { return may_change_row(c, row_id); },
                 needs<std::string>(key));
}

dispatch::Right slot_drop() {
  return checked("may change the slots of the person of slot `slotId` and of person `toAssigneeId`", drop_rights,
                 needs<std::string>("slotId"), needs<std::string>("toAssigneeId"));
}

dispatch::Right slot_pair() {
  return checked(
      "may change the slots of the people of slots `slotId` and `otherId`",
      [](const RightsCall& c, const std::string& slot_id, const std::string& other_id) -> Status {
        TRY(may_change_slot(c, slot_id));
        return may_change_slot(c, other_id);
      },
      needs<std::string>("slotId"), needs<std::string>("otherId"));
}

dispatch::Right restored_train() {
  return checked("may change the slots of the people of the restored `updates`", restore_train_rights,
                 needs<std::vector<RestoreSlotUpdate>>("updates"));
}

dispatch::Right restored_rows() {
  return checked("may change the slots of the people of rows `rowIds` and of the restored `slots`",
                 restore_rows_rights, needs<StringList>("rowIds"), needs<std::vector<Slot>>("slots"));
}

dispatch::Right restored_slots() {
  return checked("may change the slots of the people of the restored `slots` and `comments`",
                 restore_deleted_rights, needs<std::vector<Slot>>("slots"), needs<std::vector<SlotComment>>("comments"));
}

dispatch::Right admin_over_slot(std::string key) {
  return checked(
      "an admin over the slots of the person of slot " + in_backticks(key),
      // Giving a done Asana task back is one of the admin statuses.
      [](const RightsCall& c, const std::string& slot_id) -> Status {
        TRY_ASSIGN(const std::optional<std::string> owner, owner_of_slot(c.conn, slot_id));
        if (owner && !is_admin_over_slot(c.scope, c.actor(), *owner)) return refusal(kNotAdminForSlots);
        return {};
      },
      needs<std::string>(key));
}

dispatch::Right comment_of_slot(std::string slot_key, std::string comment_key) {
  return checked("wrote comment " + in_backticks(comment_key) + " of slot " + in_backticks(slot_key) +
                     ", or is an admin over the slot's person",
                 comment_rights, needs<std::string>(slot_key), needs<std::string>(comment_key));
}

dispatch::Right manages_other_person() {
  return checked("manages person `assigneeId`, someone else", managed_other, needs<std::string>("assigneeId"));
}

dispatch::Right own_or_managed_person() {
  return checked("is person `assigneeId` or manages them", own_or_managed, needs<std::string>("assigneeId"));
}

dispatch::Right manages_listed_people() {
  return checked("manages every stored person of `orderedIds`", reorder_people_rights,
                 needs<StringList>("orderedIds"));
}

dispatch::Right general_admin_departments() { return checked("general admin (departments)", general_admin_only); }

dispatch::Right department_edit_right() {
  return checked("may edit department `teamId`", department_edit, needs<std::string>("teamId"));
}

dispatch::Right team_settings_right() { return checked("team settings", team_settings); }

dispatch::Right general_admin_time_zone() { return checked("general admin (team time zone)", team_time_zone); }

dispatch::Right general_admin_export() { return checked("general admin (export)", database_export); }

Status with_stored_roles(const dispatch::RightCall& call, const RoleRule& rule) {
  return with_rights_call(call,
                          [&](const RightsCall& c) { return rule(RoleCheck{c.actor(), c.conn, c.scope, c.visible}); });
}

Status check_command_rights(const dispatch::Registry& registry, const dispatch::ManagedStates& states,
                            std::string_view name, const dispatch::Arguments& args, std::string_view acting) {
  const dispatch::CommandDescriptor* command = registry.find(name);
  if (command == nullptr) return {};
  dispatch::Context ctx;
  ctx.session = dispatch::Session::service_token(std::string(acting));
  return command->check_right(dispatch::Call{command->name, args, ctx, states, true});
}

}  // namespace tidemarrow::rights
