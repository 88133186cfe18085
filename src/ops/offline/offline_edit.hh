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
  std::int64_t new_start_ms = 0;
};
// One edge of an Offline part dragged (`edge`, `edgeMs`).
struct OfflineEdgeMove {
  OfflineEdge edge = OfflineEdge::Left;
  std::int64_t edge_ms = 0;
};
// An Offline part given a new length (`durationMs`).
struct OfflinePartResize {
  std::int64_t requested_ms = 0;
};
using OfflineEdit = std::variant<MiddleDeltaMove, OfflineEdgeMove, OfflinePartResize>;

struct OfflineEditRequest {
  // The slot's row as stored (stored sort order), the slot included.
  std::vector<Slot> row;
  // The edited Offline slot as stored.
  Slot slot;
  OfflineEdit edit;
  std::int64_t now_ms = 0;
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
