#pragma once
// Copying one day's Offline layout to the person's coming working days. The
// day must leave exactly eight working hours. Its layout becomes the row's
// Delta template; the Offline slots of the coming days that already have
// some (up to the row's last day with Offline slots) are replaced by slots
// cut from it, the work makes way, and each day changed gets its "flex:"
// key. Days off, the source day itself and days with four hours or more of
// blocked or reserved work are left alone.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hh"
#include "ops/slot_command_frame.hh"
#include "readmodel/db_state.hh"
#include "store/db_clocks.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// `length` as hours taken to two decimals (halves away from zero), in the
// shortest form: "7.5", "8.33", "24", "-0.5".
std::string hours_text(Duration length);

// "This day has <hours> working hours; it must have exactly 8 before it can
// be applied to other days".
std::string eight_hour_refusal(Duration working_ms);

// Checks, in order: the slot is stored ("This slot no longer exists"), it
// is an Offline slot, its day has eight working hours, the planning edge
// (lifted when the admin claim is held) at `now_ms`. The row, the template and the flex keys are written in one
// transaction.
Result<TimelineSnapshot> db_apply_deltas_for_future(DbState& state, std::string_view slot_id, ZonedMs now_ms,
                                                    AdminClaim admin, const SlotActor& actor,
                                                    const Clocks& clocks);

}  // namespace tidemarrow::db
