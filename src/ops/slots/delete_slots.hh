#pragma once
// Removing work from the timeline: one slot (a single piece), or a whole task
// (its pieces in one row). Comments go first, then the slots; the row is not
// laid out again, so the freed time stays free until the next layout, and
// the page can undo with restore_deleted_slots. Offline slots are system
// slots and missed pieces are records: neither is removed this way.

#include <string_view>

#include "base/result.hh"
#include "ops/slot_command_frame.hh"
#include "readmodel/db_state.hh"
#include "store/db_clocks.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// An id that names no stored slot deletes nothing and still answers the
// snapshot (after stamping "updated_at"). The comments and the slot go in one
// transaction.
Result<TimelineSnapshot> db_delete_slot(DbState& state, std::string_view slot_id, const SlotActor& actor,
                                        const Clocks& clocks);

// Every piece of the slot's task in the slot's row, missed pieces kept; other
// rows are left alone. An unknown id is "This slot no longer exists".
Result<TimelineSnapshot> db_delete_task(DbState& state, std::string_view slot_id, const SlotActor& actor,
                                        const Clocks& clocks);

}  // namespace tidemarrow::db
