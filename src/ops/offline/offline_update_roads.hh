#pragma once
// The roads that update_slot hands its Offline edits and the start of work
// to: resizing an Offline part, moving one of its edges and moving a middle
// Delta (each held against the planning edge), and the day-started
// re-layout. Start-up installs them with the other Offline services.

#include <vector>

#include "base/result.hh"
#include "ops/update_slot_roads.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

// The row's new content after the edit, or its refusal. A resize and a
// middle Delta move are held against the planning edge here; an edge move
// holds itself against it.
Result<std::vector<Slot>> run_offline_edit(const OfflineEditRequest& request);

// The Offline edit above and the day-started re-layout.
UpdateSlotRoads offline_update_roads();

}  // namespace tidemarrow::db
