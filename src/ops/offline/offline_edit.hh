#pragma once
// An edit of an Offline slot that update_slot hands to the Offline re-lay:
// a middle Delta moved, an edge of an Offline part moved, or a part given a
// new length, with the row and calendar it works by.

#include <memory>
#include <cstdint>
#include <variant>
#include <vector>

#include "timeline/math/offline/offline_edges.hh"
#include "timeline/math/offline/offline_spans.hh"
#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow::db {

// A middle Delta dragged to a new start (`tailStartAt`, read).
struct MiddleDeltaMove {
  ZonedMs new_start_ms;
};
// One edge of an Offline part dragged (`edge`, `edgeMs`).
struct OfflineEdgeMove {
  OfflineEdge edge = OfflineEdge::Left;
  ZonedMs edge_ms;
};
// An Offline part given a new length (`durationMs`).
struct OfflinePartResize {
  Duration requested_ms;
};
using OfflineEdit = std::variant<MiddleDeltaMove, OfflineEdgeMove, OfflinePartResize>;

struct OfflineEditRequest {
  // The slot's row as stored (stored sort order), the slot included.
  std::vector<Slot> row;
  // The edited Offline slot as stored.
  Slot slot;
  OfflineEdit edit;
  ZonedMs now_ms;
  // Lifted when an admin of the slot's owner asked for it.
  PlanningEdge planning_edge = PlanningEdge::Applies;
  std::int64_t edge_minutes = kDefaultPlanningEdgeMinutes;
  // The calendar the edit works by.
  std::shared_ptr<const TeamCalendar> calendar = TeamCalendar::defaults();
  // The open holes the edit's layout works by, not owned; the holes it
  // closes leave the set. nullptr: there are none.
  OpenHoles* open_holes = nullptr;
};

}  // namespace tidemarrow::db
