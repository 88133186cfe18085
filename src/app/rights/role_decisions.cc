/*
 * Weighs a claim made with an operation against the stored roles and returns the answer as one
 * enum value. The three rules without database access work on a RoleScope handed to them. Each
 * decide_ function takes the database lock, reads what its rule needs and passes it on while the
 * lock is held. Reads that fail turn into an empty scope or no owner, so the rules need no error
 * path.
 */
#include "app/rights/role_decisions.hh"

#include <string>
#include <utility>

#include "app/rights/command_rights.hh"
#include "store/row_owner.hh"

namespace tidemarrow::rights {
namespace {

ActingPerson acting_person(std::string_view acting) {
  return acting.empty() ? ActingPerson{} : ActingPerson{acting};
}

// A team lead of the person's own (non-empty) department.
bool leads_department_of(const RolePerson& lead, const RolePerson& person) {
  // Without the empty check, two people with no department would both carry "" and count as the
  // same one.
  return lead.admin && !lead.team_id.empty() && lead.team_id == person.team_id;
}

// The acting person names themself in the claim.
bool claims_self(ActingPerson acting, std::string_view claimed_actor) {
  // The empty check keeps an empty acting id from matching an empty claimed id.
  return acting && !acting->empty() && *acting == claimed_actor;
}

// The stored roles, or none at all when they cannot be read.
RoleScope stored_roles(db::Connection& conn) {
  Result<RoleScope> scope = load_role_scope(conn);
  return scope.ok() ? std::move(scope).value() : RoleScope{};
}

// The slot's stored person, or nothing when the slot (or its read) fails.
std::optional<std::string> slot_owner(db::Connection& conn, std::string_view slot_id) {
  Result<std::optional<std::string>> owner = db::owner_of_slot(conn, slot_id);
  return owner.ok() ? std::move(owner).value() : std::nullopt;
}

}  // namespace

db::AdminClaim admin_claim_over(const RoleScope& scope, ActingPerson acting, std::string_view owner_id, bool claimed) {
  // The owner is looked up here because is_admin_over_slot answers true for a general admin
  // without checking that the owner exists.
  if (!claimed || scope.person(owner_id) == nullptr) return db::AdminClaim::NotHeld;
  return is_admin_over_slot(scope, acting, owner_id) ? db::AdminClaim::Held : db::AdminClaim::NotHeld;
}

db::MissedRecordRemoval missed_record_removal(const RoleScope& scope, ActingPerson acting, std::string_view owner_id,
                                              std::string_view claimed_actor, bool claims_general_admin) {
  // Both people are looked up before the claim is weighed, also for a
  // general admin.
  const RolePerson* owner = scope.person(owner_id);
  const RolePerson* claimed = scope.person(claimed_actor);
  // An unknown person outranks a refusal: if "a" acts but claims to be the unstored "b", the
  // answer is UnknownPerson, not Refused.
  if (owner == nullptr || claimed == nullptr) return db::MissedRecordRemoval::UnknownPerson;
  if (!claims_self(acting, claimed_actor)) return db::MissedRecordRemoval::Refused;
  // From here the claimed person is the acting one. A general admin who does not claim the right
  // falls through to the department rule.
  if (claims_general_admin && claimed->general_admin) return db::MissedRecordRemoval::Allowed;
  if (leads_department_of(*claimed, *owner)) return db::MissedRecordRemoval::Allowed;
  return db::MissedRecordRemoval::Refused;
}

db::ZoneChange zone_change(const RoleScope& scope, ActingPerson acting, std::string_view person_id,
                           std::string_view claimed_actor, bool claims_general_admin) {
  if (!claims_self(acting, claimed_actor)) return db::ZoneChange::NotAllowed;
  // claims_self has shown that acting holds a value. One's own change needs no stored role, so it
  // is allowed even when the scope is empty.
  if (*acting == person_id) return db::ZoneChange::Allowed;
  // This comes before the lookup of the changed person, so a general admin gets Allowed for an
  // unstored id too.
  if (claims_general_admin && is_general_admin(scope, acting)) return db::ZoneChange::Allowed;
  const RolePerson* changed = scope.person(person_id);
  const RolePerson* actor = viewer_of(scope, acting);
  if (changed == nullptr || actor == nullptr) return db::ZoneChange::UnknownPerson;
  return leads_department_of(*actor, *changed) ? db::ZoneChange::Allowed : db::ZoneChange::NotAllowed;
}

db::AdminClaim decide_admin_claim(db::DbState& state, std::string_view acting, std::string_view slot_id, bool claimed) {
  // Most calls claim nothing: no roles to read.
  if (!claimed) return db::AdminClaim::NotHeld;
  db::DbState::Lock held = state.lock();
  const std::optional<std::string> owner = slot_owner(held.conn(), slot_id);
  if (!owner) return db::AdminClaim::NotHeld;
  // The temporary scope lives until the call returns, so pointers the rule takes into it stay
  // valid.
  return admin_claim_over(stored_roles(held.conn()), acting_person(acting), *owner, claimed);
}

db::MissedRecordRemoval decide_missed_record_removal(db::DbState& state, std::string_view acting,
                                                     std::string_view slot_id, std::string_view claimed_actor,
                                                     bool claims_general_admin) {
  db::DbState::Lock held = state.lock();
  const std::optional<std::string> owner = slot_owner(held.conn(), slot_id);
  // A slot without an owner ends here, before the claimed name is compared with the acting person.
  if (!owner) return db::MissedRecordRemoval::UnknownPerson;
  return missed_record_removal(stored_roles(held.conn()), acting_person(acting), *owner, claimed_actor,
                               claims_general_admin);
}

db::ZoneChange decide_zone_change(db::DbState& state, std::string_view acting, std::string_view person_id,
                                  std::string_view claimed_actor, bool claims_general_admin) {
  db::DbState::Lock held = state.lock();
  return zone_change(stored_roles(held.conn()), acting_person(acting), person_id, claimed_actor,
                     claims_general_admin);
}

}  // namespace tidemarrow::rights
