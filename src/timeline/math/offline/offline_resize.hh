#pragma once
// Resizing one Offline part of a day. The day's Offline total stays as it
// is: what the resized part gains, another part of the same day gives up
// (the evening for the morning and middle parts; for the evening, the part
// that is still to come).

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

inline constexpr std::string_view kEveningCantChangeRefusal =
    "The morning and middle Deltas are over: the evening one can't change now";

// `new_length_ms` is rounded to the nearest quarter hour (negative = 0).
// Refusals: "Slot not found", "Not an Offline slot", and the evening refusal
// above once nothing earlier in the day can compensate.
Result<std::vector<Slot>> resize_offline_part(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots,
                                              std::string_view slot_id, Duration new_length_ms,
                                              ZonedMs now_ms);

}  // namespace tidemarrow
