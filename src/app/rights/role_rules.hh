#pragma once
// Who may do what, from the acting person and the stored people and
// departments. The page decides what it offers by the same rules; the
// command service applies them before every write. A shared table of cases
// (web/src/permissions/cases.json) keeps both sides in step.
//
// Every rule takes the acting person's id; nothing, the empty id or an id
// of no stored person holds no right at all.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tidemarrow::rights {

struct RolePerson {
  std::string id;
  std::string team_id;
  // Leads a team inside their department.
  bool admin = false;
  std::string lead_id;
  bool general_admin = false;
};

struct RoleDepartment {
  std::string id;
  std::string admin_id;
};

struct RoleScope {
  std::vector<RolePerson> people;
  std::vector<RoleDepartment> departments;

  const RolePerson* person(std::string_view id) const;
  bool has_department(std::string_view id) const;
};

using ActingPerson = std::optional<std::string_view>;

// The acting person's record, or nullptr.
const RolePerson* viewer_of(const RoleScope& scope, ActingPerson acting);

bool is_general_admin(const RoleScope& scope, ActingPerson acting);
// A general admin, or a lead of the (non-empty) department the slot's
// person belongs to.
bool is_admin_over_slot(const RoleScope& scope, ActingPerson acting, std::string_view owner_id);
// The department of that id names the acting person as its admin.
bool is_department_admin(const RoleScope& scope, ActingPerson acting, std::string_view department_id);
// A general admin manages everyone; a department admin everyone of the
// department; a lead the people below them in the lead chain (a chain that
// loops ends without a match). Nobody else manages anybody.
bool manages_person(const RoleScope& scope, ActingPerson acting, std::string_view person_id);
// Anything but a missed record, which only an admin over it may delete.
bool may_delete_slot(const RoleScope& scope, ActingPerson acting, std::string_view status,
                     std::string_view owner_id);
// Editing or deleting a comment: its author, or an admin over the slot's
// person (`owner_id`).
bool may_change_comment(const RoleScope& scope, ActingPerson acting, std::string_view author_id,
                        std::string_view owner_id);

// "Edit…", "Move to" and "Delete…" on someone else's row.
bool offers_person_menu(const RoleScope& scope, ActingPerson acting, std::string_view person_id);
// "This is me" on a managed person who holds no login yet.
bool offers_claim(const RoleScope& scope, ActingPerson acting, std::string_view person_id,
                  const std::unordered_set<std::string>& login_holders);
// The "Admin" switch, for a person of an existing department.
bool offers_admin_switch(const RoleScope& scope, ActingPerson acting, std::string_view person_id);
// Renaming a department and starting a team in it.
bool offers_department_edit(const RoleScope& scope, ActingPerson acting, std::string_view department_id);
// Creating, deleting and staffing departments.
bool offers_department_admin(const RoleScope& scope, ActingPerson acting);
// The planning edge and the holidays: a general admin or a lead.
bool offers_team_settings(const RoleScope& scope, ActingPerson acting);

}  // namespace tidemarrow::rights
