/*
 * Answers permission questions by linear lookups in a RoleScope, without changing it. Nearly every
 * rule first resolves the acting id through viewer_of and denies when that finds nobody. The
 * offers_ functions build on the broader rules and add their own limits, such as leaving out the
 * viewer's own row.
 */
#include "app/rights/role_rules.hh"

namespace tidemarrow::rights {

const RolePerson* RoleScope::person(std::string_view id) const {
  for (const RolePerson& p : people) {
    // The pointer leads into the people vector, so it holds only while the scope lives and that
    // vector is unchanged. The first match wins.
    if (p.id == id) return &p;
  }
  return nullptr;
}

bool RoleScope::has_department(std::string_view id) const {
  for (const RoleDepartment& d : departments) {
    if (d.id == id) return true;
  }
  return false;
}

const RolePerson* viewer_of(const RoleScope& scope, ActingPerson acting) {
  if (!acting || acting->empty()) return nullptr;
  return scope.person(*acting);
}

bool is_general_admin(const RoleScope& scope, ActingPerson acting) {
  const RolePerson* viewer = viewer_of(scope, acting);
  return viewer != nullptr && viewer->general_admin;
}

bool is_admin_over_slot(const RoleScope& scope, ActingPerson acting, std::string_view owner_id) {
  const RolePerson* viewer = viewer_of(scope, acting);
  if (viewer == nullptr) return false;
  // A general admin passes before the owner lookup, so an unknown owner_id also gives true.
  if (viewer->general_admin) return true;
  const RolePerson* owner = scope.person(owner_id);
  // Nothing excludes the viewer, so a lead with a department is also admin over their own slots.
  return viewer->admin && !viewer->team_id.empty() && owner != nullptr && owner->team_id == viewer->team_id;
}

bool is_department_admin(const RoleScope& scope, ActingPerson acting, std::string_view department_id) {
  const RolePerson* viewer = viewer_of(scope, acting);
  if (viewer == nullptr) return false;
  for (const RoleDepartment& d : scope.departments) {
    if (d.id == department_id && d.admin_id == viewer->id) return true;
  }
  return false;
}

bool manages_person(const RoleScope& scope, ActingPerson acting, std::string_view person_id) {
  const RolePerson* viewer = viewer_of(scope, acting);
  if (viewer == nullptr) return false;
  if (viewer->general_admin) return true;
  const RolePerson* person = scope.person(person_id);
  if (person == nullptr) return false;
  // A department admin who belongs to that department manages themself by this line;
  // offers_person_menu filters that out.
  if (!person->team_id.empty() && is_department_admin(scope, acting, person->team_id)) return true;
  // Without the self check, a loop such as a to b to a would lead back to the viewer and make them
  // their own manager.
  if (!viewer->admin || person->id == viewer->id) return false;
  // The walk climbs lead_id from the person upwards. With p led by b and b led by c, viewer c
  // matches on the second step. If b were led by p, p is already in the set and the walk ends with
  // false.
  std::unordered_set<std::string> seen{person->id};
  for (std::string lead = person->lead_id; !lead.empty() && !seen.contains(lead);) {
    if (lead == viewer->id) return true;
    seen.insert(lead);
    const RolePerson* next = scope.person(lead);
    // A lead who is not stored has no further link, so the empty id ends the loop.
    lead = next != nullptr ? next->lead_id : std::string();
  }
  return false;
}

bool may_delete_slot(const RoleScope& scope, ActingPerson acting, std::string_view status,
                     std::string_view owner_id) {
  if (viewer_of(scope, acting) == nullptr) return false;
  // For any status other than exactly "missed", every stored person may delete, whoever owns the
  // slot.
  return status != "missed" || is_admin_over_slot(scope, acting, owner_id);
}

bool may_change_comment(const RoleScope& scope, ActingPerson acting, std::string_view author_id,
                        std::string_view owner_id) {
  const RolePerson* viewer = viewer_of(scope, acting);
  if (viewer == nullptr) return false;
  return author_id == viewer->id || is_admin_over_slot(scope, acting, owner_id);
}

bool offers_person_menu(const RoleScope& scope, ActingPerson acting, std::string_view person_id) {
  const RolePerson* viewer = viewer_of(scope, acting);
  return viewer != nullptr && person_id != viewer->id && manages_person(scope, acting, person_id);
}

bool offers_claim(const RoleScope& scope, ActingPerson acting, std::string_view person_id,
                  const std::unordered_set<std::string>& login_holders) {
  return offers_person_menu(scope, acting, person_id) && !login_holders.contains(std::string(person_id));
}

bool offers_admin_switch(const RoleScope& scope, ActingPerson acting, std::string_view person_id) {
  const RolePerson* person = scope.person(person_id);
  // The person is checked again because a general admin passes offers_person_menu for unknown ids,
  // and team_id may name a department that is not in the scope.
  return offers_person_menu(scope, acting, person_id) && person != nullptr && !person->team_id.empty() &&
         scope.has_department(person->team_id);
}

bool offers_department_edit(const RoleScope& scope, ActingPerson acting, std::string_view department_id) {
  return is_general_admin(scope, acting) || is_department_admin(scope, acting, department_id);
}

bool offers_department_admin(const RoleScope& scope, ActingPerson acting) { return is_general_admin(scope, acting); }

bool offers_team_settings(const RoleScope& scope, ActingPerson acting) {
  const RolePerson* viewer = viewer_of(scope, acting);
  // The lead flag is enough here, even with an empty team_id, unlike in is_admin_over_slot.
  return viewer != nullptr && (viewer->general_admin || viewer->admin);
}

}  // namespace tidemarrow::rights
