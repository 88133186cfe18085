#pragma once
// Where a dropped slot bar goes in a row. The slot goes in front of the
// movable slot under the pointer when the pointer is in that slot's first
// half, behind it otherwise; it never starts before the end of a movable slot
// of another task that starts before it. Fixed slots keep their place and the
// scheduling pass lays out the rest with the dropped slot pinned.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/math/pass/scheduling_pass.hh"
#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// What the drop rule decided, before the row is laid out.
struct DropPlan {
  // The start the dropped slot is placed at.
  ZonedMs start_ms;
  // The movable slot of another task under the pointer, if any.
  std::optional<std::string> target_id;
  // True when the dropped slot goes behind the target (the pointer is at or
  // past the target's midpoint).
  bool after_target = false;
  // The movable slots of other tasks that end up in front of the dropped slot.
  IdSet ahead;
};

// `row`: the target row in stored order, without the dropped slot itself.
// `pointer_ms`: the instant under the pointer (callers pass the drop start
// when the page sent none).
DropPlan plan_drop(const std::vector<Slot>& row, const Slot& dropped, ZonedMs drop_start_ms,
                   ZonedMs pointer_ms);

// The row re-planned with the dropped slot (already carrying its target
// person and row) placed by plan_drop and pinned. Never fails.
std::vector<Slot> place_dropped_slot(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> row, const Slot& dropped,
                                     ZonedMs drop_start_ms, ZonedMs pointer_ms);
// The same, with whether the row holds still (see schedule_rows_pinned).
LaidRow place_dropped_row(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> row, const Slot& dropped,
                          ZonedMs drop_start_ms, ZonedMs pointer_ms);

}  // namespace tidemarrow
