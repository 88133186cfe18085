#pragma once
// Re-cutting a row's Offline slots into clean daily pieces from an instant
// on: cut at the person's day starts, drop the pieces on days off, join
// pieces that only a midnight separates (on request), complete each day's
// first and last piece from the row's Delta template, and set every kind by
// position.

#include <cstdint>
#include <optional>
#include <vector>

#include "timeline/math/offline/offline_conventions.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// `from_ms` is the start of one of the person's day windows; Offline time
// that ends at or before it is left as it is. When the re-cut changes no
// Offline slot's id or span, the given list comes back in its given order
// (kinds set again); otherwise the row sorted by (start, sortOrder).
std::vector<Slot> build_offline_deltas(const TeamCalendar& cal, std::vector<Slot> slots, ZonedMs from_ms,
                                       bool join_midnight_cuts, const std::optional<OfflineTemplate>& delta_template);

}  // namespace tidemarrow
