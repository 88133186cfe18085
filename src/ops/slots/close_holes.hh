#pragma once
// Closing open holes: the given pieces stop keeping the gap behind them
// open, and every row that holds one is laid out again so that the pieces of
// each task join up.

#include <string>
#include <vector>

#include "base/result.hh"
#include "readmodel/db_state.hh"
#include "readmodel/snapshot_viewer.hh"
#include "store/db_clocks.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// Drops `ids` from the open-holes set first (they stay dropped whatever
// follows), then, under the lock and in one transaction, lays out and saves
// each row that holds one of them, once, in the order first met. An id that
// names no slot is skipped. A failure is logged with the tag "db" and
// returned; before the commit it leaves every row as it was.
Result<TimelineSnapshot> db_close_holes(DbState& state, const std::vector<std::string>& ids,
                                        SnapshotViewer viewer, const Clocks& clocks);

}  // namespace tidemarrow::db
