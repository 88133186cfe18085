#pragma once
// Dragging the right edge of a slot. The slot keeps its start and takes its
// new length on the snap grid; it stops short of the next fixed slot that
// would stand in its way where it can, and the scheduling pass lays the rest
// of the row out again behind it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// The requested length on the snap grid: the nearest whole number of snap
// lengths (a half goes up), never fewer than one.
Duration snap_length(Duration requested, Duration snap);

// The row after the slot `slot_id` is given `requested` (any value) on a
// grid of `snap`. The first fixed obstacle that starts after the slot
// cuts the length down to whole snap lengths that fit before it (or to the
// room itself when less than one snap fits, but never below one quantum).
// Offline slots and started or done work may overlap each other and so do
// not limit each other; movable slots never limit, the pass pushes them back.
// The slot is pinned in the pass when it is fixed.
//
// An id that is not in the row gives the row sorted by (sortOrder, id) with
// every length raised to one quantum, and no pass. Never fails.
std::vector<Slot> resize_slot(const TeamCalendar& cal, OpenHoles& holes, const std::vector<Slot>& row, std::string_view slot_id,
                              Duration requested, Duration snap);

}  // namespace tidemarrow
