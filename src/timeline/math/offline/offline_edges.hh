#pragma once
// Dragging one edge of an Offline slot. The day's working hours stay the
// same, so another Offline slot of the same day gives up or takes over what
// the dragged one gains or loses; working slots the grown Offline time now
// covers are pushed later, and a locked or off-duty slot in the way stops
// the move.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "timeline/math/offline/offline_spans.hh"
#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

enum class OfflineEdge { Left, Right };

// `edge_ms` snaps to the quarter-hour grid; morning and evening parts keep
// at least 15 minutes, a middle part may vanish. Refusals, in the order they
// are checked: "Slot not found", "Not an Offline slot", the morning's left
// and the evening's right edge, "A locked or off-duty slot is in the way",
// "An Offline edge moves together with another Offline slot within 24 hours",
// and the planning-edge refusal.
Result<std::vector<Slot>> move_offline_edge(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots, std::string_view slot_id,
                                            OfflineEdge edge, ZonedMs edge_ms, ZonedMs now_ms,
                                            PlanningEdge applies, std::int64_t edge_minutes);

}  // namespace tidemarrow
