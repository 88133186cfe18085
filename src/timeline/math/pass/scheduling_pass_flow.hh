#pragma once
// The middle of the scheduling pass: fixed slots are settled first (only a
// collision moves one), then the movable work flows forward in row order
// around them, around nights and days off, cut into pieces where it must.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// Where the fixed slots of a row ended up, and what they mean for the
// movable work.
struct FixedPlacement {
  // By row position: the fixed slots that had to move, placed anew. Every
  // other fixed slot stays exactly as it is.
  std::unordered_map<std::size_t, Slot> moved;
  // Locked, blocked or reserved: movable work is cut around these.
  std::vector<Span> cutting;
  // Done or missed (unlocked), and started-inside-Offline work: a piece that
  // would overlap one of these is moved past it whole.
  std::vector<Span> skipped;
};

// Settles the fixed slots of `row`. Unpinned ones are placed first, each by
// (start, sortOrder); a fixed slot that collides with one already placed
// moves to the end of what it collides with. An Offline slot over started or
// done work is no collision.
FixedPlacement place_fixed_slots(const std::vector<Slot>& row, const std::vector<std::string>& pinned_ids,
                                 const IdSet& started_inside_offline);

// Lays the row out in row order: fixed slots at their placed positions,
// started-inside-Offline slots where they are, every other movable slot from
// the later of its own start and the end of the work before it. Later
// pieces of a cut slot get new ids (unique within the row) and name the
// task in partOf.
std::vector<Slot> flow_movable_slots(const TeamCalendar& cal, std::vector<Slot> row, FixedPlacement fixed,
                                     const IdSet& started_inside_offline);

}  // namespace tidemarrow
