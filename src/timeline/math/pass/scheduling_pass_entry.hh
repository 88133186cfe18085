#pragma once
// Ways into the scheduling pass for whole rows: re-laying a row in its stored
// order, packing it back to back from an instant first, and splitting a flat
// list of slots into rows.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// Copies sorted by (sortOrder, id), then the pass with nothing pinned.
std::vector<Slot> schedule_in_order(const TeamCalendar& cal, OpenHoles& holes, const std::vector<Slot>& slots);
// The same over slots held in place elsewhere.
std::vector<Slot> schedule_in_order(const TeamCalendar& cal, OpenHoles& holes, std::span<const Slot> slots);

// Copies sorted by (sortOrder, id); the movable ones packed back to back
// from the anchor (or, when there is none, the first slot's start), every
// slot numbered and given its effective length; then the pass with nothing
// pinned. The packing fixes the order and the earliest starts; the pass
// fits the work around obstacles and days off.
std::vector<Slot> schedule_from_anchor(const TeamCalendar& cal, OpenHoles& holes, const std::vector<Slot>& slots,
                                       std::optional<ZonedMs> anchor);

// Rows keyed by rowId (the person's id when rowId is empty), in order of
// first appearance; slots keep input order within a row.
std::vector<std::vector<Slot>> group_slots_by_row(const std::vector<Slot>& slots);

}  // namespace tidemarrow
