#pragma once
// Cutting an Offline slot in two at a quarter hour inside it, and joining
// two touching Offline slots of the same day back into one. Both results are
// sorted by (start, sortOrder), renumbered 0, 1, 2 ... and have every kind
// set by position.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// Cuts at the quarter hour (counted from the day start) nearest `at_ms`; the
// later part is "delta-<row id>-<cut ms>" (made unique with "x").
// Refusals: "Not an Offline slot", "Split inside the Offline slot".
Result<std::vector<Slot>> split_offline_slot(const TeamCalendar& cal, std::vector<Slot> slots, std::string_view slot_id,
                                             ZonedMs at_ms);

// The earlier slot grows over the later one and keeps its id and fields.
// Refusals: "Only Offline slots that touch can be merged", "Slot not found".
Result<std::vector<Slot>> merge_offline_slots(const TeamCalendar& cal, std::vector<Slot> slots,
                                              std::string_view slot_id, std::string_view other_id);

}  // namespace tidemarrow
