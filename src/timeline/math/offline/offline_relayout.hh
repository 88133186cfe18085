#pragma once
// Bringing one day's Offline total of a row to a wanted value (for example
// the 16 hours that leave an 8-hour working day) by growing or shrinking the
// day's morning and evening parts; middle parts never change.

#include <cstdint>
#include <vector>

#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// Which of the morning and evening parts takes the change first; the other
// only gets what the first could not take.
enum class FirstPart { Evening, Morning };

// `day_start_ms` is a start of the person's day window. Growing parts stop at
// fixed slots; what neither part can take is dropped. A day with no Offline
// time, one already at the wanted total, or one that an Offline slot runs
// across comes back unchanged. The other slots make room through
// replan_around_offline.
std::vector<Slot> relay_row_offline(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots,
                                    ZonedMs day_start_ms, Duration wanted_ms, FirstPart first_part);

}  // namespace tidemarrow
