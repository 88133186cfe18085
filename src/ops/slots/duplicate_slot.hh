#pragma once
// Dropping a copy of a slot bar on a row. The copy gets a new id and starts
// as a pending, unlocked, ordinary slot at the drop point; the target row is
// re-planned around it. Any slot may be copied; the source stays as it was.

#include <cstdint>

#include "base/result.hh"
#include "ops/slot_command_frame.hh"
#include "ops/slots/move_slot.hh"
#include "readmodel/db_state.hh"
#include "store/db_clocks.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// Checks, in order: the start reads ("Invalid slot time", before the lock and
// not logged), the person exists, the source exists ("This slot no longer
// exists"), the copy does not land before today ("You can't change the
// past"), the person has a row. The copy keeps the source's title,
// description, length, task link and Asana fields; the insert and the row
// save run in one transaction.
Result<TimelineSnapshot> db_duplicate_slot(DbState& state, const SlotDrop& drop, const SlotActor& actor,
                                           ZonedMs now_ms, const Clocks& clocks);

}  // namespace tidemarrow::db
