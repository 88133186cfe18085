#pragma once
// Small queries over a day's Offline slots that the Offline edits share, and
// the planning-edge guard: once a person's day has passed the planning edge
// (minutes after their local midnight), today's Offline layout stays as it
// is for everybody who edits without admin rights.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "timeline/math/offline/offline_conventions.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

inline constexpr std::int64_t kDefaultPlanningEdgeMinutes = 840;
inline constexpr std::string_view kPlanningEdgeRefusal =
    "After the planning edge, today's Offline slots can't be changed";

// App-zone wall clock -> the person's own wall clock; unchanged for a person
// without a zone of their own. The inverse of person_ms_to_app_ms.
ZonedMs app_ms_to_person_ms(const TeamCalendar& cal, std::string_view person_id, ZonedMs app_ms);

// Whether the planning edge guards an edit: an admin's request lifts it.
enum class PlanningEdge { Lifted, Applies };

// Succeeds unless the edge applies, `now` is at or past today's edge of the
// row's person, and the Offline time inside today's window differs between
// the two lists (compared as clipped spans only: ids, titles and kinds may
// change, and so may other days).
Status check_planning_edge(const TeamCalendar& cal, const std::vector<Slot>& before, const std::vector<Slot>& after,
                           ZonedMs now_ms, PlanningEdge applies, std::int64_t edge_minutes);

// The Offline time of the day window that holds `instant` (from the instant
// on), as windows relative to the instant: the shape a Delta template takes.
OfflineTemplate day_offline_windows(const TeamCalendar& cal, const std::vector<Slot>& slots, ZonedMs instant);

// The Offline slots of the same day that touch the given Offline slot: the
// one ending where it starts and the one starting where it ends.
struct OfflineNeighbours {
  std::optional<std::string> previous;
  std::optional<std::string> next;
  bool operator==(const OfflineNeighbours&) const = default;
};
OfflineNeighbours offline_neighbours(const TeamCalendar& cal, const std::vector<Slot>& slots, std::string_view slot_id);

}  // namespace tidemarrow
