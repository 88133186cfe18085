#pragma once
// Work on a task has started: its open pieces in the row are gathered into
// one slot that begins at the given instant, and the rest of the row is laid
// out again around it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// The kept piece is the task's first piece when it is open, else its
// earliest open piece; it carries the summed lengths (each at least 15
// minutes) and is pinned for the scheduling pass. The other open pieces are
// left out, so saving the result removes them. Without open pieces the row
// only has its touching pieces merged.
std::vector<Slot> replan_started_day(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots, std::string_view task_id,
                                     ZonedMs start_ms);

}  // namespace tidemarrow
