#pragma once
// Closing open holes. While a hole is open the pieces around it stay apart;
// once another task's work starts inside the gap, the free time left there
// goes back to the holed task (its piece grows, or new pieces fill the free
// stretches), the same amount comes off the task's later pieces from the
// last backwards, and the hole is closed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

struct HoleClosing {
  std::vector<Slot> row;
  // The holes of the given set that this step closed, in the set's order.
  std::vector<std::string> closed;
};

// The hole step of the scheduling pass over a laid-out row. With no open
// holes the row comes back as it was (not even sorted); otherwise sorted by
// (start, sortOrder).
HoleClosing close_open_holes(const TeamCalendar& cal, std::vector<Slot> row, const OpenHoles& holes);

// The stretches of [from, to) that the person may work in and that none of
// `others` covers, in time order.
std::vector<Span> free_stretches(const TeamCalendar& cal, std::string_view person_id, ZonedMs from, ZonedMs to,
                                 const std::vector<Span>& others);

}  // namespace tidemarrow
