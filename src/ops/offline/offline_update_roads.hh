#pragma once
// The Offline edits update_slot hands over (see offline_relay.hh): resizing
// an Offline part, moving one of its edges and moving a middle Delta, each
// held against the planning edge.

#include <vector>

#include "base/result.hh"
#include "ops/offline/offline_edit.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

// The row's new content after the edit, or its refusal. A resize and a
// middle Delta move are held against the planning edge here; an edge move
// holds itself against it.
Result<std::vector<Slot>> run_offline_edit(const OfflineEditRequest& request);

}  // namespace tidemarrow::db
