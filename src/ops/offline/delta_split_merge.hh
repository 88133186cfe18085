#pragma once
// Cutting an Offline slot in two and joining two touching Offline slots of
// one day back into one, held against the planning edge and stored as the
// row's new content.

#include <cstdint>
#include <string_view>

#include "base/result.hh"
#include "ops/slot_command_frame.hh"
#include "readmodel/db_state.hh"
#include "store/db_clocks.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

inline constexpr std::string_view kNotAnOfflineSlot = "Not an Offline slot";

// Checks, in order: the slot is stored ("This slot no longer exists"), it
// is an Offline slot, the engine's split or merge, the planning edge (lifted
// when the admin claim is held) at `now_ms`.
// Nothing is written before the row is stored in one transaction.
Result<TimelineSnapshot> db_split_delta(DbState& state, std::string_view slot_id, ZonedMs at_ms, AdminClaim admin,
                                        const SlotActor& actor, ZonedMs now_ms,
                                        const Clocks& clocks);
// The same with the merge of the slot and `other_id` (looked for in the
// slot's row only).
Result<TimelineSnapshot> db_merge_deltas(DbState& state, std::string_view slot_id, std::string_view other_id,
                                         AdminClaim admin, const SlotActor& actor, ZonedMs now_ms,
                                         const Clocks& clocks);

}  // namespace tidemarrow::db
