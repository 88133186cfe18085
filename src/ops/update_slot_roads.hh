#pragma once
// The two roads of update_slot that other parts of the slot operations
// supply: the Offline edits that re-lay a row around an Offline slot, and the
// re-layout that follows the start of work on a task. update_slot runs its
// own checks and the order of the Offline steps, then hands these over; what
// they answer it stores or passes on.

#include <memory>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hh"
#include "store/sql/connection.hh"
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

// The row's new content after the edit (update_slot stores it with
// save_slots), or the edit's refusal, planning-edge refusal included.
using OfflineEditRoad = std::function<Result<std::vector<Slot>>(const OfflineEditRequest& request)>;

// After a slot's status became started at `started_at_ms`: re-lays the row
// for the started day of the task. Runs after the slot's own write.
using StartOfWorkRoad = std::function<Status(Connection& conn, std::string_view row_id, std::string_view task_id,
                                             ZonedMs started_at_ms)>;

struct UpdateSlotRoads {
  // Empty: an Offline edit that needs it is refused as a system-slot edit.
  OfflineEditRoad offline_edit;
  // Empty: nothing follows the start of work.
  StartOfWorkRoad start_of_work;
};

// The roads installed for the process; empty until installed. Start-up
// installs them once, before any command runs.
void install_update_slot_roads(UpdateSlotRoads roads);
UpdateSlotRoads installed_update_slot_roads();

}  // namespace tidemarrow::db
