#pragma once
// The open-holes registry: the ids of task pieces behind which the user has
// freed time that is to stay empty for a while. The set lives for the
// process only (empty at every start) behind its own mutex, held for one
// read or one change at a time.

#include <string>
#include <vector>

#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// The registered ids, sorted in byte order.
std::vector<std::string> open_holes();
bool is_open_hole(const std::string& slot_id);
void add_open_holes(const std::vector<std::string>& slot_ids);
void remove_open_holes(const std::vector<std::string>& slot_ids);

// Whether the hole behind the piece `slot_id` still makes sense in the row:
// the piece is unlocked and active, a later unlocked active piece of its
// task starts after its end, that end is not on a day off, and no slot of
// another task covers the end.
bool is_hole_still_open(const TeamCalendar& cal, const std::vector<Slot>& row_slots, const std::string& slot_id);

// Drops every registered hole that no longer holds among the loaded slots
// (grouped into rows by rowId), or whose piece is not loaded at all.
void prune_open_holes(const TeamCalendar& cal, const std::vector<Slot>& loaded_slots);

// Empties the registry.
void reset_open_holes_for_tests();

}  // namespace tidemarrow
