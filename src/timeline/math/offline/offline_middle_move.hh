#pragma once
// Dragging a middle Offline part (a break such as lunch) as a whole to
// another time of the same day. Its length stays; it stays between the fixed
// slots around it and at least 15 minutes away from both day edges; the
// working slots it passes over are re-laid behind it with their gaps kept.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// `new_start_ms` snaps to the day's quarter-hour grid and is clamped to the
// room between the obstacles. No room, or no change: the row comes back
// unchanged. Refusals: "Slot not found", "Only a middle Delta can be moved".
Result<std::vector<Slot>> move_middle_delta(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots, std::string_view slot_id,
                                            ZonedMs new_start_ms, ZonedMs now_ms);

}  // namespace tidemarrow
