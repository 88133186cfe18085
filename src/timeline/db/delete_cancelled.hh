#pragma once
// Removing a missed record: the admin's way of clearing a piece of work that
// did not happen. Only a missed piece qualifies, and only the signed-in
// person may claim to act, as a general admin (when their stored record
// says so) or as the admin of the owner's department. The row is not laid
// out again.

#include <string_view>

#include "base/result.hh"
#include "timeline/db/db_clocks.hh"
#include "timeline/db/db_state.hh"
#include "timeline/db/slot_command_frame.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// `by_assignee_id` names the person who claims to act; it must be the
// actor. `general_admin` counts only when that person's stored record marks
// them so. The comments and the slot go in one transaction.
Result<TimelineSnapshot> db_delete_cancelled(DbState& state, std::string_view slot_id,
                                             std::string_view by_assignee_id, bool general_admin,
                                             const SlotActor& actor, const Clocks& clocks);

}  // namespace tidemarrow::db
