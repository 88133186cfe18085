#pragma once
// The rights a write command needs, checked against the stored roles of
// the person who acts, before the command's body runs. Each command names
// its right beside its body; a command whose right is "signed in" needs
// nothing more. The right reads the arguments as the command decoded them:
// arguments that do not decode never reach it (the command refuses them
// with its exact text).
//
//   slots     the acting person must see the slots' people (their own, their
//             peers', their reports', …) to change them; a row id names the
//             row's person and everyone with a slot on it, and a slot sent
//             whole must lie on a row of its own person;
//   people    the acting person must manage the person (their own profile's
//             name, position, zone and day start excepted);
//   departments  a general admin; renaming also the department's admin;
//   settings  the planning edge, holidays, work weekends and holiday
//             skipping: a general admin or a lead; the team's time zone,
//             which re-expresses every stored time, a general admin only;
//   export    a copy of the whole database: a general admin;
//   comments  editing or deleting one: its author, or an admin over the
//             slot's person (and the slot in sight either way);
//   Asana     giving a done task back: an admin over the slot; the rest of
//             the Asana link's rights are in asana_rights.hh.
//
// A claimed right (`generalAdmin`, `byAdmin`) is not refused here: it
// counts only when the acting person's stored roles bear it out, which
// role_decisions.hh decides before the operation runs.

#include <functional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "app/dispatch/arguments.hh"
#include "app/dispatch/registry.hh"
#include "app/dispatch/right.hh"
#include "app/rights/role_rules.hh"
#include "base/result.hh"
#include "readmodel/db_state.hh"
#include "store/sql/connection.hh"
#include "timeline/visibility/visibility.hh"

namespace tidemarrow::rights {

inline constexpr std::string_view kCantChangeSlots = "You can't change this person's slots";
inline constexpr std::string_view kCantChangePerson = "You can't change this person";
inline constexpr std::string_view kOnlyGeneralAdminDepartments = "Only a general admin can change departments";
inline constexpr std::string_view kCantChangeDepartment = "You can't change this department";
inline constexpr std::string_view kTeamSettingsRefusal = "Only an admin or a team lead can change team settings";
inline constexpr std::string_view kNotAdminForSlots = "You aren't an admin for this person's slots";
inline constexpr std::string_view kSlotOnAnotherRow = "A slot can only go on a row of its own person";
inline constexpr std::string_view kCommentOfNoSlot = "This comment's slot no longer exists";
inline constexpr std::string_view kOnlyGeneralAdminTimeZone = "Only a general admin can change the team's time zone";
inline constexpr std::string_view kCantChangeComment = "Only an admin can change another person's comment";
inline constexpr std::string_view kOnlyGeneralAdminExport = "Only a general admin can export the database";

// The stored people and departments, as the rules read them.
Result<RoleScope> load_role_scope(db::Connection& conn);

// The rights beside the commands. Each reads the decoded arguments it
// names and checks them against the stored roles of the session's person.
dispatch::Right slots_of_slot(std::string key);
dispatch::Right slots_of_slots(std::string key);
dispatch::Right slots_of_person(std::string key);
dispatch::Right slots_of_row(std::string key);
// move_slot, duplicate_slot: the slot's person and the person it goes to.
dispatch::Right slot_drop();
// merge_deltas: both slots' people.
dispatch::Right slot_pair();
dispatch::Right restored_train();
dispatch::Right restored_rows();
dispatch::Right restored_slots();
dispatch::Right admin_over_slot(std::string key);
dispatch::Right comment_of_slot(std::string slot_key, std::string comment_key);
dispatch::Right manages_other_person();
dispatch::Right own_or_managed_person();
dispatch::Right manages_listed_people();
dispatch::Right general_admin_departments();
dispatch::Right department_edit_right();
dispatch::Right team_settings_right();
dispatch::Right general_admin_time_zone();
dispatch::Right general_admin_export();

// What a right of another area (the Asana link's) reads besides the
// arguments it names: the stored roles and whom the acting person sees, all
// read under the database lock the check holds.
struct RoleCheck {
  ActingPerson actor;
  db::Connection& conn;
  const RoleScope& scope;
  const Visibility& visible;
};
using RoleRule = std::function<Status(const RoleCheck&)>;

// Runs `rule` over the stored roles of the call's acting person.
Status with_stored_roles(const dispatch::RightCall& call, const RoleRule& rule);

// The right named `name` over the arguments `keys`: `rule` is called as
// rule(role_check, value...) with each key's decoded value.
template <class Rule, class... T>
dispatch::Right role_checked(std::string name, Rule rule, dispatch::Needed<T>... keys) {
  return dispatch::right_over(
      std::move(name),
      [rule = std::move(rule)](const dispatch::RightCall& call, const T&... values) -> Status {
        return with_stored_roles(call, [&](const RoleCheck& check) { return rule(check, values...); });
      },
      std::move(keys)...);
}

// The right of the registered command `name` for a call of a service session
// of `acting` (empty: nobody), with the arguments decoded as the command
// decodes them. Arguments that do not decode pass: the command refuses them
// itself. A name not registered passes too.
Status check_command_rights(const dispatch::Registry& registry, const dispatch::ManagedStates& states,
                            std::string_view name, const dispatch::Arguments& args, std::string_view acting);

}  // namespace tidemarrow::rights
