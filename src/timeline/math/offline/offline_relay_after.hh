#pragma once
// Re-laying the working slots that follow an Offline part that moved or
// shrank. The idle gaps the user left between them survive as working time:
// a slot that started an hour after the previous one still starts an hour of
// working time after it.

#include <cstdint>
#include <vector>

#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// `prior_row` is the row before the change: each movable slot's lead (the
// working time between `from_ms` and its start, fixed time left out) is
// measured against the obstacles the user saw. The movable slots are laid in
// the given order from `cursor_ms` into the working time left by `output`'s
// obstacles and appended to `output` (later pieces get piece ids and name
// the task). A slot for which no working time is found stays where it was,
// so no work is lost. The caller sorts and runs the scheduling pass.
std::vector<Slot> relay_after_offline_change(const TeamCalendar& cal, const std::vector<Slot>& prior_row,
                                             std::vector<Slot> output, std::vector<Slot> movable,
                                             ZonedMs cursor_ms, ZonedMs from_ms);

}  // namespace tidemarrow
