#pragma once
// Putting a row, or a set of slots, into a given order or at given times:
// re-laying a row in the order its caller set, the reorder command, and the
// train restore that writes back times the page kept.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "ops/slot_command_frame.hh"
#include "readmodel/db_state.hh"
#include "store/db_clocks.hh"
#include "store/row_versions.hh"
#include "store/sql/connection.hh"
#include "timeline/types/command_args.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

inline constexpr std::string_view kInvalidReorderPayload = "Invalid reorder payload";

// Packs the row's movable slots back to back in (sortOrder, id) order from
// `anchor` (the first slot's start when there is none), lays the row out and
// stores it as the row's content. Runs inside the caller's transaction when
// it has one.
Status relay_row_from_anchor(Connection& conn, std::string_view row_id, const std::vector<Slot>& ordered,
                             std::optional<ZonedMs> anchor, const UtcClock& clock = system_utc_clock());

// The row in the order of `ordered_ids`, which must name every slot of the
// row exactly once: a wrong count or a repeated id is "Invalid reorder
// payload", an id of no slot of the row "Unknown slot id", and then nothing
// is written. The row is packed from the start its first slot had, so the
// gaps between its movable slots close. The row is saved in one transaction.
Result<TimelineSnapshot> db_reorder_slots(DbState& state, std::string_view row_id,
                                          const std::vector<std::string>& ordered_ids, const SlotActor& actor,
                                          const Clocks& clocks);

// Writes back each update's start, its length (at least a quarter hour), the
// end that follows from them and its sort order, without any slot rule or
// layout. A start that does not read is "Invalid slot time"; any failure
// leaves none of the updates stored. An id of no slot changes nothing.
// With `based_on`, the rows of the updated slots must be listed at their
// stored versions, else kTimelineChangedMeanwhile and nothing is written.
Result<TimelineSnapshot> db_restore_train_slots(DbState& state, const std::vector<RestoreSlotUpdate>& updates,
                                                const SlotActor& actor,
                                                const std::optional<std::vector<RowVersion>>& based_on = std::nullopt,
                                                const Clocks& clocks = default_clocks());

}  // namespace tidemarrow::db
