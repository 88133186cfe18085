#include "app/rights/command_rights.hh"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "timeline/types/command_args.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/snapshot.hh"
#include "timeline/visibility/visibility.hh"

namespace tidemarrow::rights {
namespace {

Error refusal(std::string_view text) { return make_error(std::string(text)); }

// One call under check: its arguments, who acts, the stored roles.
struct RightsCall {
  std::string_view name;
  const dispatch::Arguments& args;
  std::string_view acting;
  db::Connection& conn;
  RoleScope scope;
  Visibility visible;

  ActingPerson actor() const { return acting.empty() ? ActingPerson{} : ActingPerson{acting}; }

  // The argument, or nothing when it is absent or does not decode (the
  // command then refuses it itself).
  template <class T>
  std::optional<T> arg(std::string_view key) const {
    Result<std::optional<T>> decoded = dispatch::decode_optional<T>(args, name, key);
    if (!decoded.ok()) return std::nullopt;
    return std::move(decoded).value();
  }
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

Result<std::optional<std::string>> owner_of_slot(db::Connection& conn, std::string_view slot_id) {
  return conn.query_optional("SELECT COALESCE(assignee_id, '') FROM slots WHERE id = ?1",
                             [](const db::Statement& row) { return row.text(0); }, slot_id);
}

Result<std::optional<std::string>> owner_of_row(db::Connection& conn, std::string_view row_id) {
  return conn.query_optional("SELECT COALESCE(assignee_id, '') FROM person_rows WHERE id = ?1",
                             [](const db::Statement& row) { return row.text(0); }, row_id);
}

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

// The row's person, and the person of every slot stored on it: a row whose
// slots are not all its person's must not hand the others over either.
Status may_change_row(const RightsCall& call, std::string_view row_id) {
  TRY_ASSIGN(const std::optional<std::string> owner, owner_of_row(call.conn, row_id));
  if (owner) TRY(may_change_slots_of(call, *owner));
  TRY_ASSIGN(db::Statement people, call.conn.prepare_cached(
                                   "SELECT DISTINCT COALESCE(assignee_id, '') FROM slots WHERE row_id = ?1"));
  TRY(people.bind_all(row_id));
  while (true) {
    TRY_ASSIGN(const bool has_row, people.step());
    if (!has_row) break;
    TRY_ASSIGN(const std::string person, people.text(0));
    TRY(may_change_slots_of(call, person));
  }
  return {};
}

// A slot lies on a row of its own person, or on none.
Status slot_on_own_row(const RightsCall& call, const Slot& slot) {
  if (slot.row_id.empty()) return {};
  TRY_ASSIGN(const std::optional<std::string> owner, owner_of_row(call.conn, slot.row_id));
  if (!owner || *owner != slot.assignee_id) return refusal(kSlotOnAnotherRow);
  return {};
}

Status check_slot_key(const RightsCall& call, std::string_view key) {
  if (auto slot_id = call.arg<std::string>(key)) TRY(may_change_slot(call, *slot_id));
  return {};
}

Status check_slot_id_list(const RightsCall& call, std::string_view key) {
  if (auto ids = call.arg<std::vector<std::string>>(key)) {
    for (const std::string& id : *ids) TRY(may_change_slot(call, id));
  }
  return {};
}

Status check_person_key(const RightsCall& call, std::string_view key) {
  if (auto person = call.arg<std::string>(key)) TRY(may_change_slots_of(call, *person));
  return {};
}

// Restored slots replace stored ones by id and land on the row they name:
// the slot's new person, the stored slot's person and the row must all be
// changeable, and the row must be the slot's own person's.
Status check_slot_records(const RightsCall& call, const std::vector<Slot>& slots) {
  std::unordered_set<std::string_view> rows;
  for (const Slot& slot : slots) {
    TRY(may_change_slots_of(call, slot.assignee_id));
    TRY(may_change_slot(call, slot.id));
    TRY(slot_on_own_row(call, slot));
    if (!slot.row_id.empty() && rows.insert(slot.row_id).second) TRY(may_change_row(call, slot.row_id));
  }
  return {};
}

// A restored comment sits on one of the restored slots (checked above) or
// on a stored slot the caller may change; a comment of no slot at all is
// refused. Whose name it carries is the operation's business.
Status check_comment_records(const RightsCall& call, const std::vector<Slot>& slots,
                             const std::vector<SlotComment>& comments) {
  std::unordered_set<std::string_view> restored;
  for (const Slot& slot : slots) restored.insert(slot.id);
  for (const SlotComment& comment : comments) {
    if (restored.contains(comment.slot_id)) continue;
    TRY_ASSIGN(const std::optional<std::string> owner, owner_of_slot(call.conn, comment.slot_id));
    if (!owner) return refusal(kCommentOfNoSlot);
    TRY(may_change_slots_of(call, *owner));
  }
  return {};
}

Status restore_deleted_rights(const RightsCall& call) {
  const std::vector<Slot> slots = call.arg<std::vector<Slot>>("slots").value_or(std::vector<Slot>{});
  TRY(check_slot_records(call, slots));
  if (auto comments = call.arg<std::vector<SlotComment>>("comments")) {
    TRY(check_comment_records(call, slots, *comments));
  }
  return {};
}

Status drop_rights(const RightsCall& call) {
  TRY(check_slot_key(call, "slotId"));
  return check_person_key(call, "toAssigneeId");
}

Status restore_train_rights(const RightsCall& call) {
  if (auto updates = call.arg<std::vector<RestoreSlotUpdate>>("updates")) {
    for (const RestoreSlotUpdate& update : *updates) TRY(may_change_slot(call, update.id));
  }
  return {};
}

Status restore_rows_rights(const RightsCall& call) {
  if (auto rows = call.arg<std::vector<std::string>>("rowIds")) {
    for (const std::string& row : *rows) TRY(may_change_row(call, row));
  }
  if (auto slots = call.arg<std::vector<Slot>>("slots")) TRY(check_slot_records(call, *slots));
  return {};
}

Status reorder_slots_rights(const RightsCall& call) {
  if (auto row = call.arg<std::string>("rowId")) TRY(may_change_row(call, *row));
  return {};
}

// Giving a done Asana task back is one of the admin statuses.
Status return_done_rights(const RightsCall& call) {
  if (auto slot_id = call.arg<std::string>("slotId")) {
    TRY_ASSIGN(const std::optional<std::string> owner, owner_of_slot(call.conn, *slot_id));
    if (owner && !is_admin_over_slot(call.scope, call.actor(), *owner)) return refusal(kNotAdminForSlots);
  }
  return {};
}

// --- people -----------------------------------------------------------------------

// Someone else whom the acting person manages.
Status managed_other(const RightsCall& call) {
  if (auto person = call.arg<std::string>("assigneeId")) {
    if (!offers_person_menu(call.scope, call.actor(), *person)) return refusal(kCantChangePerson);
  }
  return {};
}

// One's own profile, or a managed person's.
Status own_or_managed(const RightsCall& call) {
  if (auto person = call.arg<std::string>("assigneeId")) {
    if (*person != call.acting && !manages_person(call.scope, call.actor(), *person)) {
      return refusal(kCantChangePerson);
    }
  }
  return {};
}

// The listed people trade places: each stored one must be managed.
Status reorder_people_rights(const RightsCall& call) {
  if (auto ids = call.arg<std::vector<std::string>>("orderedIds")) {
    for (const std::string& id : *ids) {
      if (call.scope.person(id) != nullptr && !manages_person(call.scope, call.actor(), id)) {
        return refusal(kCantChangePerson);
      }
    }
  }
  return {};
}

// --- departments and settings --------------------------------------------------------

Status general_admin_only(const RightsCall& call) {
  if (!offers_department_admin(call.scope, call.actor())) return refusal(kOnlyGeneralAdminDepartments);
  return {};
}

Status department_edit(const RightsCall& call) {
  if (auto team = call.arg<std::string>("teamId")) {
    if (!offers_department_edit(call.scope, call.actor(), *team)) return refusal(kCantChangeDepartment);
  }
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

using Rule = std::function<Status(const RightsCall&)>;

Rule slot_key(std::string_view key) {
  return [key](const RightsCall& call) { return check_slot_key(call, key); };
}

const std::map<std::string, Rule, std::less<>>& rule_table() {
  static const std::map<std::string, Rule, std::less<>> table = {
      // slots
      {"update_slot", slot_key("slotId")},
      {"restore_train_slots", restore_train_rights},
      {"restore_rows", restore_rows_rights},
      {"close_holes", [](const RightsCall& c) { return check_slot_id_list(c, "ids"); }},
      {"reorder_slots", reorder_slots_rights},
      {"move_slot", drop_rights},
      {"duplicate_slot", drop_rights},
      {"create_slot", [](const RightsCall& c) { return check_person_key(c, "assigneeId"); }},
      {"delete_slot", slot_key("slotId")},
      {"delete_task", slot_key("slotId")},
      {"delete_cancelled", slot_key("slotId")},
      {"restore_deleted_slots", restore_deleted_rights},
      {"start_slot_from", slot_key("slotId")},
      {"split_delta", slot_key("slotId")},
      {"merge_deltas",
       [](const RightsCall& c) -> Status {
         TRY(check_slot_key(c, "slotId"));
         return check_slot_key(c, "otherId");
       }},
      {"apply_deltas_for_future", slot_key("slotId")},
      {"add_comment", slot_key("slotId")},
      {"update_comment", slot_key("slotId")},
      {"delete_comment", slot_key("slotId")},
      {"asana_return_done", return_done_rights},
      // people
      {"set_assignee_team", managed_other},
      {"set_assignee_lead", managed_other},
      {"set_assignee_admin", managed_other},
      {"delete_assignee", managed_other},
      {"claim_assignee", managed_other},
      {"update_assignee", own_or_managed},
      {"set_assignee_role", own_or_managed},
      {"set_assignee_time_zone", own_or_managed},
      {"set_assignee_day_start", own_or_managed},
      {"reorder_assignees", reorder_people_rights},
      // departments
      {"create_team", general_admin_only},
      {"delete_team", general_admin_only},
      {"set_department_admin", general_admin_only},
      {"rename_team", department_edit},
      // team settings
      {"set_planning_edge", team_settings},
      {"set_team_holidays", team_settings},
      {"set_work_weekends", team_settings},
      {"set_skip_holidays", team_settings},
      // a general admin's
      {"set_time_zone", team_time_zone},
      {"export_database", database_export},
  };
  return table;
}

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

bool needs_rights_check(std::string_view name) { return rule_table().contains(name); }

Status check_command_rights(std::string_view name, const dispatch::Arguments& args, std::string_view acting,
                            db::Connection& conn) {
  const auto rule = rule_table().find(name);
  if (rule == rule_table().end()) return {};
  TRY_ASSIGN(RoleScope scope, load_role_scope(conn));
  Visibility visible = visibility_of(scope, acting);
  const RightsCall call{name, args, acting, conn, std::move(scope), std::move(visible)};
  return rule->second(call);
}

Status check_command_rights(std::string_view name, const dispatch::Arguments& args, std::string_view acting,
                            db::DbState& state) {
  if (!needs_rights_check(name)) return {};
  db::DbState::Lock held = state.lock();
  return check_command_rights(name, args, acting, held.conn());
}

}  // namespace tidemarrow::rights
