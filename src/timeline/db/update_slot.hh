#pragma once
// Changing one slot: its text fields, status, lock, deadline, length, place
// in the row, the edges of an Offline slot, and completing it or starting
// work on it. A time change re-lays the row with the engine and stores it
// whole; any other change is written to the slot and may spread to the other
// pieces of its task.

#include <cstdint>
#include <string_view>

#include "base/result.hh"
#include "timeline/db/db_clocks.hh"
#include "timeline/db/db_state.hh"
#include "timeline/db/slot_command_frame.hh"
#include "timeline/db/update_slot_roads.hh"
#include "timeline/types/command_args.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

inline constexpr std::string_view kSlotNotFound = "Slot not found";

// `snapMs` held to one quarter hour .. one day (a day when absent) and cut
// down to whole quarter hours.
std::int64_t snap_length_of(const UpdateSlotPatch& patch);

// Checks in order: the slot is stored ("Slot not found") and in its row, an
// Asana task is not completed here, the estimate flag (cleared at once for a
// time change or `estimated`, and it stays cleared), the past, the Offline
// steps, a missed record, a locked or missed slot for a time change. `now_ms`
// is the command's clock; the patch's `nowMs` takes its place when given.
// The patch's `byAdmin` is not read here: `admin` is what the command's
// rights decided of that claim.
//
// A re-laid row is saved in one transaction, and so is the field update
// (the deadline, the completion stamp, the slot's fields, the other pieces
// of its task); the estimate flag and the start-of-work road stand apart.
Result<TimelineSnapshot> db_update_slot(DbState& state, std::string_view slot_id, const UpdateSlotPatch& patch,
                                        AdminClaim admin, const SlotActor& actor, std::int64_t now_ms,
                                        const UpdateSlotRoads& roads = installed_update_slot_roads(),
                                        const Clocks& clocks = default_clocks());

}  // namespace tidemarrow::db
