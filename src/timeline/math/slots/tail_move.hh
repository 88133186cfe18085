#pragma once
// Dragging a slot to a new start. The slot does not move alone: every
// movable slot after it in the row's order moves by the same amount, so the
// work behind it keeps its shape, and the scheduling pass then lays the row
// out again around fixed slots, nights and days off.

#include <optional>
#include <string_view>
#include <vector>

#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// `value` on the nearest multiple of `snap` (a half goes away from zero),
// computed in double precision as the page does; a result beyond the 64-bit
// range is held at its end. A `snap` below one quantum counts as one quantum.
// An instant snaps on the grid from 1970 in zoned time.
Duration snap_to_grid(Duration value, Duration snap);
ZonedMs snap_to_grid(ZonedMs value, Duration snap);

// The row after the slot `edited_id` is dragged to `tail_start` (when there
// is none, as when the page's text did not read, the slot's own start is
// snapped). The order of the tail is (sortOrder, id), not time: the edited
// slot and every later movable slot shift; earlier and fixed slots stay. The
// new start is never before the `endAt` of the slot just before it in that
// order. The pass runs with the edited slot pinned.
//
// An id that is not in the row gives the row sorted by (sortOrder, id) with
// every length raised to one quantum, and no pass. Never fails.
std::vector<Slot> move_tail_to(const TeamCalendar& cal, OpenHoles& holes, const std::vector<Slot>& row, std::string_view edited_id,
                               std::optional<ZonedMs> tail_start, Duration snap);

}  // namespace tidemarrow
