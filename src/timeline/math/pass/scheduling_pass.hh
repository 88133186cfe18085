#pragma once
// The scheduling pass: the one layout rule of the engine. It takes one row of
// one person in the order the caller wants it and lays the same work out in
// that person's working time. Fixed slots stay unless two collide; movable
// slots flow forward in row order around them, around nights, weekends and
// holidays; long work is cut into pieces; pieces of a task that belong
// together are joined again; open holes are closed; sortOrder is renumbered
// in time order.
//
// The pass takes no current time and reads no database. It works by the
// team calendar and the open holes passed in; the holes it closes leave
// that set, which the caller then keeps.

#include <string>
#include <vector>

#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// `pinned_ids`: the slots the user has just placed by hand. A task with a
// pinned piece is joined at that piece's start, and among colliding fixed
// slots the pinned ones give way. Never fails; no slot's work is lost.
std::vector<Slot> schedule_rows(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots,
                                const std::vector<std::string>& pinned_ids);

// A row as schedule_rows lays it out with `pinned_ids` (not empty), and
// whether it holds still: a pass over it with nothing pinned, by the same
// calendar and the holes as the call left them, gives it back exactly, in
// its order, and closes no hole. Holding still is known only when the
// settling passes stopped because the last one changed nothing; false
// otherwise, which tells nothing.
struct LaidRow {
  std::vector<Slot> slots;
  bool holds_still = false;
};
LaidRow schedule_rows_pinned(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots,
                             const std::vector<std::string>& pinned_ids);

// schedule_rows with nothing pinned, for a caller that holds the same list
// elsewhere: `as_given` points at slots equal to those of `slots`, in its
// order. The pass is then checked against those rather than against a
// copy of its own.
std::vector<Slot> schedule_rows_as_given(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots,
                                         const std::vector<const Slot*>& as_given);

}  // namespace tidemarrow
