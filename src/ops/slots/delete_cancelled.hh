#pragma once
// Removing a missed record: the admin's way of clearing a piece of work that
// did not happen. Only a missed piece qualifies, and only an admin over the
// slot's person may remove it; who that is the command's rights decide from
// the stored roles before the operation runs. The row is not laid out again.

#include <string_view>

#include "base/result.hh"
#include "ops/slot_command_frame.hh"
#include "readmodel/db_state.hh"
#include "store/db_clocks.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// What the rights decided of the acting person's claim to remove the missed
// record: allowed, refused ("Only an admin can remove a missed record"), or
// naming a person who is not stored (the slot's person or the claimed
// actor: "Unknown person").
enum class MissedRecordRemoval { Allowed, Refused, UnknownPerson };

// Checks, in order: the slot is stored ("This slot no longer exists"), it is
// a missed piece, then the decided `removal`. The comments and the slot go
// in one transaction.
Result<TimelineSnapshot> db_delete_cancelled(DbState& state, std::string_view slot_id, MissedRecordRemoval removal,
                                             const SlotActor& actor, const Clocks& clocks);

}  // namespace tidemarrow::db
