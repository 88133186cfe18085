#pragma once
// Merging freshly built Offline slots into a row: the new Offline time never
// covers what is already settled, and the movable work after it makes way.

#include <vector>

#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// Settled: locked, done-or-later, or starting before the earliest new
// Offline slot; each new slot is cut around those (pieces under 15 minutes
// are dropped; later pieces are named "<id>-<start ms>"). The settled and
// new slots are held in place for one scheduling pass that lays the rest
// out around them; they come back unlocked unless they were locked before.
// Offline slots the new ones replace must already be gone from `row`.
std::vector<Slot> replan_around_offline(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> row, std::vector<Slot> new_offline);

}  // namespace tidemarrow
