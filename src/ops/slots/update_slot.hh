#pragma once
// Changing one slot: its text fields, status, lock, deadline, length, place
// in the row, the edges of an Offline slot, and completing it or starting
// work on it. A time change re-lays the row with the engine and stores it
// whole; any other change is written to the slot and may spread to the other
// pieces of its task.

#include <cstdint>
#include <string_view>

#include "base/result.hh"
#include "ops/slot_command_frame.hh"
#include "ops/offline/offline_relay.hh"
#include "readmodel/db_state.hh"
#include "store/db_clocks.hh"
#include "timeline/types/command_args.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

inline constexpr std::string_view kSlotNotFound = "Slot not found";

// `snapMs` held to one quarter hour .. one day (a day when absent) and cut
// down to whole quarter hours.
Duration snap_length_of(const UpdateSlotPatch& patch);

// Checks in order: the slot is stored ("Slot not found") and in its row, an
// Asana task is not completed here, the estimate flag (cleared at once for a
// time change or `estimated`, and it stays cleared), the past, the Offline
// steps, a missed record, a locked or missed slot for a time change. `now_ms`
// is the command's clock; the patch's `nowMs` takes its place when given.
// The patch's `byAdmin` is not read here: `admin` is what the command's
// rights decided of that claim.
//
// Every write but the estimate flag is one unit (one transaction, the
// caller's when one is open): a refusal at any step, the start-of-work
// re-plan included, leaves the row and the open holes as they were. The
// cleared estimate stays: the user touched the task's time. The Offline
// edits and the re-plan after the start of work are the re-lay's.
Result<TimelineSnapshot> db_update_slot(DbState& state, std::string_view slot_id, const UpdateSlotPatch& patch,
                                        AdminClaim admin, const SlotActor& actor, ZonedMs now_ms,
                                        const OfflineRelay& relay, const Clocks& clocks = default_clocks());

// db_update_slot's writes on the connection of a held lock, without the
// answer: for a command that makes them part of its own unit.
Status update_slot_on(Connection& conn, std::string_view slot_id, const UpdateSlotPatch& patch, AdminClaim admin,
                      const SlotActor& actor, ZonedMs now_ms, const OfflineRelay& relay,
                      const Clocks& clocks);

}  // namespace tidemarrow::db
