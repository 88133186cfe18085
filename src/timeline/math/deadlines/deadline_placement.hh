#pragma once
// Placing one task into a person's row by its deadline: it is done as early
// as the row allows, and where deadlines compete the earlier deadline goes
// first. Work of the row due strictly later than the new task is laid out
// again behind it; everything else stays where it is.

#include <cstdint>
#include <vector>

#include "timeline/math/deadlines/bundle_laying.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// `row`: every slot of one row, in row order, without the task. `task`: the
// slot to place; its assigneeId chooses the calendar, its times are ignored,
// its slot length is what gets laid. `now`: the moment planned from.
//
// The result holds the row's new content (pieces merged, sortOrder
// renumbered) and, in laying order, the task ids that this placement made
// end after their deadlines (the new task's own id when it cannot make its
// deadline); tasks that were already late before are not listed. Pure: the
// given calendar is read, nothing is written.
RowWithLateTasks place_task_by_deadline(const TeamCalendar& cal, std::vector<Slot> row, const Slot& task,
                                        ZonedMs now);

}  // namespace tidemarrow
