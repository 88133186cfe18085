#pragma once
// Team leads inside a department: turning a person's Admin (team lead) mark
// on or off, choosing whom a person reports to, and the person's role text.
// The consistency pass over leads and department admins that several people
// operations run is repair_leads_and_admins (feed_and_people_upkeep.hh).
//
// Checks that need no database come before the DbState lock; once it is
// held every failure is logged with the tag "db" before it is returned.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hh"
#include "readmodel/db_state.hh"
#include "readmodel/snapshot_viewer.hh"
#include "store/db_clocks.hh"
#include "store/sql/connection.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// How far the lead chain is followed when looking for a loop.
inline constexpr int kLeadChainSteps = 64;
// The longest role, in characters after trimming.
inline constexpr std::size_t kRoleMaxChars = 60;

// Admin on: a person who reports to an ordinary team lead takes that lead's
// team over (the old lead then reports to them); one who reports to the
// department admin, or to nobody, simply becomes a lead reporting to nobody.
// Admin off: refused while anybody reports to the person.
Result<TimelineSnapshot> db_set_assignee_admin(DbState& state, std::string_view person_id, bool admin,
                                               SnapshotViewer viewer, const Clocks& clocks);

// Nothing or "" = reports to nobody. The lead must be a team lead of the
// person's own department, and must not already report to the person
// (followed for at most 64 links).
Result<TimelineSnapshot> db_set_assignee_lead(DbState& state, std::string_view person_id,
                                              std::optional<std::string_view> lead_id,
                                              SnapshotViewer viewer, const Clocks& clocks);

// The trimmed role, at most 60 characters; "" clears it.
Result<TimelineSnapshot> db_set_assignee_role(DbState& state, std::string_view person_id, std::string_view role,
                                              SnapshotViewer viewer, const Clocks& clocks);

// The person's lead id; a failure (also for a person not stored) is the
// database's text.
Result<std::string> lead_of(Connection& conn, std::string_view person_id);

}  // namespace tidemarrow::db
