#pragma once
// Work that a person started during Offline time lies inside an Offline
// slot, which ordinary slots may not overlap. Every layout leaves such a
// slot exactly where it is; this finds them.

#include <vector>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {

// The ids of the slots that are not Offline, not locked, started, and whose
// start lies inside the span of an Offline slot of the same list.
IdSet started_inside_offline_ids(const std::vector<Slot>& slots);

}  // namespace tidemarrow
