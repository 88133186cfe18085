#pragma once
// Which open holes still make sense. The holes themselves are a value
// (OpenHoles) that the caller holds; these checks read it and the slots.

#include <string>
#include <vector>

#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// Whether the hole behind the piece `slot_id` still makes sense in the row:
// the piece is unlocked and active, a later unlocked active piece of its
// task starts after its end, that end is not on a day off, and no slot of
// another task covers the end.
bool is_hole_still_open(const TeamCalendar& cal, const std::vector<Slot>& row_slots, const std::string& slot_id);

// The holes that still hold among the loaded slots (grouped into rows by
// rowId): a hole whose piece is not loaded, or that no longer holds, is
// left out.
OpenHoles holes_still_open(const TeamCalendar& cal, const OpenHoles& holes, const std::vector<Slot>& loaded_slots);

}  // namespace tidemarrow
