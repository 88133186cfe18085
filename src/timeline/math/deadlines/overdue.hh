#pragma once
// Bringing one row up to date at a moment. Unfinished work whose time has
// passed (unlocked pending or return pieces of a task that is not in
// progress) is laid out again from now, together with the row's other
// unlocked work ahead on working days: work already begun first, then
// overdue work, then the rest. When the task's deadline has passed too, each
// such piece leaves an overdue record at its old place; records of tasks
// whose deadline has since moved past now, or was cleared, disappear again.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "timeline/math/deadlines/bundle_laying.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// Marks an overdue record's id: the task id, this text, the piece's start.
inline constexpr std::string_view kOverdueIdMark = "-overdue-";

// For a missed slot whose id holds "-overdue-": the text before the last
// occurrence (the task the record was made for). Nothing otherwise.
std::optional<std::string> overdue_base_id(const Slot& slot);

// `row`: every slot of one row, in row order; `now_ms`: the zoned moment.
// The result holds the row's new content (pieces merged, sortOrder
// renumbered) and, in laying order, the tasks whose re-laid work ends after
// their deadline; a task is listed on every run while it stays late.
// Running it again at the same moment changes nothing. Pure: the given
// calendar is read, nothing is written.
RowWithLateTasks mark_overdue_pieces(const TeamCalendar& cal, std::vector<Slot> row, ZonedMs now_ms);

}  // namespace tidemarrow
