#pragma once
// The rights of the Asana link over the command service. The connection is
// the team's: one token stands behind every later call, whoever makes it,
// so connecting it, reading its account and workspace and bringing new
// people in are a general admin's. Writes to a task in Asana act in the
// name of the token's owner on someone's work, so they need the right to
// change that work here:
//
//   connection   `asana_connect`, `asana_account`, `asana_users`: a general
//                admin;
//   import       `asana_import` of people already linked to a stored person:
//                anyone signed in (every page's auto-sync does it); of anyone
//                else: a general admin;
//   task         `asana_comment`, `asana_reassign`: the caller may change the
//                slots of the task's people (those holding its open pieces,
//                or, with none open, any of its pieces); a task no stored
//                slot is linked to is a general admin's alone; a re-assign
//                goes only to a stored person whose slots the caller may
//                change too.

#include <string_view>

#include "app/dispatch/right.hh"
#include "app/rights/role_rules.hh"

namespace tidemarrow::rights {

inline constexpr std::string_view kOnlyGeneralAdminAsanaConnect = "Only a general admin can connect Asana";
inline constexpr std::string_view kOnlyGeneralAdminAsanaAccount =
    "Only a general admin can see the team's Asana account";
inline constexpr std::string_view kOnlyGeneralAdminAsanaUsers =
    "Only a general admin can list the people of the Asana workspace";
inline constexpr std::string_view kOnlyGeneralAdminAsanaNewPeople = "Only a general admin can add people from Asana";
inline constexpr std::string_view kCantCommentOnTask = "You can't comment in Asana on this person's task";
inline constexpr std::string_view kCantReassignTask = "You can't reassign this person's Asana task";
inline constexpr std::string_view kCantReassignToPerson = "You can't give this Asana task to that person";
inline constexpr std::string_view kTaskNotLinked = "No slot here is linked to this Asana task";

// "Add Employees…" and the connection behind it.
bool offers_asana_connection(const RoleScope& scope, ActingPerson acting);

// A general admin; `refusal` otherwise.
dispatch::Right general_admin_asana(std::string_view refusal);
// asana_import: every picked gid of `people` linked to a stored person, or
// a general admin.
dispatch::Right asana_import_right();
// asana_comment: the people of task `taskGid`.
dispatch::Right asana_comment_right();
// asana_reassign: the people of task `taskGid` and the person of
// `assigneeGid`.
dispatch::Right asana_reassign_right();

}  // namespace tidemarrow::rights
