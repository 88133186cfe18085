#pragma once
// Giving Offline time back to a day: the day's Offline slots grow into the
// free time around them (never over working slots), first after the last
// one, then before each from the last back, and are rebuilt from the merged
// result. Serves folding old per-day Offline adjustments back into the rows.

#include <cstdint>
#include <vector>

#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// `day_start_ms` names the day: only Offline slots whose own day window
// starts exactly there take part. Time may be given over started and done
// work, never over other work; what finds no room is dropped. When nothing
// can be given, the input comes back unchanged. Runs no scheduling pass.
std::vector<Slot> give_back_offline_time(const TeamCalendar& cal, std::vector<Slot> slots, ZonedMs day_start_ms,
                                         Duration amount_ms);

}  // namespace tidemarrow
