#pragma once
// Re-planning the future of one row from a given day on: what is fixed,
// done, missed or earlier than that day stays exactly where it is, and the
// remaining work is poured again into the person's working time in time
// order, cut into daily pieces where it must. Unlike the scheduling pass it
// settles no collisions between fixed slots and closes no holes.

#include <cstdint>
#include <vector>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// `from_ms`: normally a zoned midnight; the work re-flowed
// is the unlocked work that is neither blocked, reserved, done nor missed
// and starts on that day or later (and did not start inside Offline time).
// The result is in time order with sortOrder renumbered; no work is lost.
std::vector<Slot> replan_row_from(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots, ZonedMs from_ms);

// The span of a merged piece that is to end at `end_ms`: both edges on the
// quantum grid, at least one quantum long, clear of the blocked spans. The
// end stays unless a blocked span pushes the start so far that less than a
// quantum would remain; the piece then ends a quantum after that span.
Span snap_piece_span(const Slot& slot, ZonedMs end_ms, const std::vector<Span>& blocked);

}  // namespace tidemarrow
