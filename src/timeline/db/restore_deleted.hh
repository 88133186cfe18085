#pragma once
// Undoing a delete: the page sends back the slots and comments it removed;
// they are written under their old ids and every row that received a slot
// is laid out again with the restored slots pinned, all in one transaction.

#include <string>
#include <vector>

#include "lib/result.hh"
#include "timeline/db/db_clocks.hh"
#include "timeline/db/db_state.hh"
#include "timeline/db/slot_command_frame.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// The ids of the slots, in list order.
std::vector<std::string> collect_slot_ids(const std::vector<Slot>& slots);
// The slots' row ids in list order, empty ones left out.
std::vector<std::string> collect_row_ids_of_slots(const std::vector<Slot>& slots);

// A stored slot with a given id is replaced whole; the columns the record
// does not carry back (estimate, missed, due_prev, done_at and the Asana
// stamps) take their defaults. Any failure, a refused re-layout included,
// leaves nothing of the restore stored. "updated_at" is stamped after the
// commit.
Result<TimelineSnapshot> db_restore_deleted_slots(DbState& state, const std::vector<Slot>& slots,
                                                  const std::vector<SlotComment>& comments, const SlotActor& actor,
                                                  const Clocks& clocks = default_clocks());

}  // namespace tidemarrow::db
