#pragma once
// The rights a write command needs, checked against the stored roles of
// the person who acts, before the command runs. One table names, for each
// write command, the rule its arguments must pass; a command not in the
// table needs no right beyond being signed in. Arguments that do not decode
// are left to the command, which refuses them with its exact text.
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
//   Asana     giving a done task back: an admin over the slot.
//
// A claimed right (`generalAdmin`, `byAdmin`) is not refused here: it
// counts only when the acting person's stored roles bear it out, and the
// operations that read it check exactly that.

#include <string_view>

#include "app/dispatch/arguments.hh"
#include "base/result.hh"
#include "app/rights/role_rules.hh"
#include "timeline/db/connection.hh"
#include "timeline/db/db_state.hh"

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
inline constexpr std::string_view kOnlyGeneralAdminExport = "Only a general admin can export the database";

// The stored people and departments, as the rules read them.
Result<RoleScope> load_role_scope(db::Connection& conn);

// Whether the command `name` names a right in the table.
bool needs_rights_check(std::string_view name);

// Checks one call of `name` by `acting` (empty: nobody) on the held
// connection. The refusal is a short sentence; a failed read is the
// database's own text.
Status check_command_rights(std::string_view name, const dispatch::Arguments& args, std::string_view acting,
                            db::Connection& conn);
// The same, taking the database lock for the check only.
Status check_command_rights(std::string_view name, const dispatch::Arguments& args, std::string_view acting,
                            db::DbState& state);

}  // namespace tidemarrow::rights
