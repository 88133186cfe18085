#pragma once
// The team's daily planning edge as stored in `meta`: minutes after
// midnight, read by the settings that change it and by the Offline edits
// that are held against it.

#include <cstdint>

#include "store/sql/connection.hh"

namespace tidemarrow::db {

inline constexpr std::int64_t kDefaultPlanningEdgeMinutes = 840;  // 14:00
inline constexpr std::int64_t kLastMinuteOfDay = 1'439;

// The stored planning edge in minutes after midnight; 840 when it is absent,
// unreadable, or not a whole number from 0 to 1,439. Takes no lock (the
// caller holds it) and never fails.
std::int64_t read_planning_edge(Connection& conn);

}  // namespace tidemarrow::db
