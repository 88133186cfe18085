#pragma once
// Role questions whose answer shapes what an operation does rather than
// whether it may run: whether a claimed admin right lifts the planning edge,
// whether a missed record may be removed, whether a person's time zone or
// day start may change. They are answered here, from the stored roles of the
// person who acts, just before the operation runs, and the operation gets
// the answer as a plain value: the database code reads no roles itself.
//
// Unlike the declared rights, these are answered for every session, the
// desktop user's own included: the operation's behaviour follows from them
// whichever way the call came in.
//
// A claim counts only as far as the stored roles bear it out; a claim made
// in another person's name counts for nothing.

#include <optional>
#include <string_view>

#include "app/rights/role_rules.hh"
#include "ops/people/people_zones.hh"
#include "ops/slot_command_frame.hh"
#include "ops/slots/delete_cancelled.hh"
#include "readmodel/db_state.hh"

namespace tidemarrow::rights {

// A claimed admin right over a slot of `owner_id` is held when it was
// claimed and the acting person is an admin over that person (a general
// admin, or a team lead of the same non-empty department). The slot's person
// must be stored, also for a general admin.
db::AdminClaim admin_claim_over(const RoleScope& scope, ActingPerson acting, std::string_view owner_id, bool claimed);

// Removing a missed record of `owner_id`, asked in the name of
// `claimed_actor`: both must be stored people; the claimed actor must be
// the one who acts, and either a general admin who claims it
// (`claims_general_admin`) or the team lead of the owner's non-empty
// department.
db::MissedRecordRemoval missed_record_removal(const RoleScope& scope, ActingPerson acting, std::string_view owner_id,
                                              std::string_view claimed_actor, bool claims_general_admin);

// Changing the time zone or day start of `person_id`, asked in the name of
// `claimed_actor`, who must be the one who acts: their own, anyone's for a
// general admin who claims it, and those of their own non-empty department
// for a team lead.
db::ZoneChange zone_change(const RoleScope& scope, ActingPerson acting, std::string_view person_id,
                           std::string_view claimed_actor, bool claims_general_admin);

// The same questions over the stored roles and the slot's stored person,
// read under the lock for `acting` (empty: nobody acts). A failed read
// answers as if the person were not stored.
db::AdminClaim decide_admin_claim(db::DbState& state, std::string_view acting, std::string_view slot_id, bool claimed);
db::MissedRecordRemoval decide_missed_record_removal(db::DbState& state, std::string_view acting,
                                                     std::string_view slot_id, std::string_view claimed_actor,
                                                     bool claims_general_admin);
db::ZoneChange decide_zone_change(db::DbState& state, std::string_view acting, std::string_view person_id,
                                  std::string_view claimed_actor, bool claims_general_admin);

}  // namespace tidemarrow::rights
