#pragma once
// Starting work on a pending or returned task at a given moment. Whatever
// other task of the same row was marked started stops at that moment: it
// goes back to pending, and a piece that was running then is cut in two.
// The working day is marked as started when other work of the row already
// began on it, and then the slot is switched to started through update_slot,
// which lays the day out around the start of work.

#include <cstdint>
#include <limits>
#include <string_view>

#include "base/result.hh"
#include "ops/slot_command_frame.hh"
#include "ops/offline/offline_relay.hh"
#include "readmodel/db_state.hh"
#include "store/db_clocks.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

inline constexpr std::string_view kOnlyPendingOrReturnStarts = "Only a Pending or Return task can be started";
// The sort order of stopped work that lies after the moment: behind
// everything that starts at the same instant.
inline constexpr std::int64_t kFarSortOrder = (std::int64_t{1} << 62) - 1;

// `at_ms` (zoned) counts from its quarter hour. Checks, in order: the slot
// can be read ("This slot no longer exists"), its status is pending or
// return. The stopped work, its cuts, the day-started flag and update_slot's
// start of the slot (status started from the moment) are stored as one
// transaction under one lock: a refusal of any of them stores nothing.
Result<TimelineSnapshot> db_start_slot_from(DbState& state, std::string_view slot_id, ZonedMs at_ms,
                                            const SlotActor& actor, ZonedMs now_ms,
                                            const OfflineRelay& relay, const Clocks& clocks = default_clocks());

}  // namespace tidemarrow::db
