#pragma once
// Closing open holes. While a hole is open the pieces around it stay apart;
// once another task's work starts inside the gap, the free time left there
// goes back to the holed task (its piece grows, or new pieces fill the free
// stretches), the same amount comes off the task's later pieces from the
// last backwards, and the hole leaves the registry.

#include <cstdint>
#include <string_view>
#include <vector>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// The hole step of the scheduling pass over a laid-out row. With no open
// holes registered the row comes back as it was (not even sorted); otherwise
// sorted by (start, sortOrder), with the closed holes removed from the
// registry.
std::vector<Slot> close_open_holes(const TeamCalendar& cal, std::vector<Slot> row);

// The stretches of [from, to) that the person may work in and that none of
// `others` covers, in time order.
std::vector<Span> free_stretches(const TeamCalendar& cal, std::string_view person_id, std::int64_t from,
                                 std::int64_t to, const std::vector<Span>& others);

}  // namespace tidemarrow
