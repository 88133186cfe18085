#pragma once
// Putting whole rows back into a state the page kept (undo and redo): the
// slots are stored with the starts, ends, lengths and order they are sent
// with; nothing is re-planned. Stored slots of a listed row that ended
// before the snapshot window (today's midnight minus three days) stay.

#include <optional>
#include <string>
#include <vector>

#include "base/result.hh"
#include "readmodel/db_state.hh"
#include "readmodel/snapshot_viewer.hh"
#include "store/db_clocks.hh"
#include "store/row_versions.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// The rows are `row_ids` in their order, then the row of each sent slot that
// is not listed yet (a rowless slot that no listed row names is ignored).
// With `based_on`, every row the restore would rewrite (the rows above and
// the rows the sent slots lie on now) must be listed at its stored version,
// else the restore is refused with kTimelineChangedMeanwhile before
// anything is written or any hole opened. Without it nothing is compared.
// `holes` are opened next and stay open even when the restore fails. Every
// row is saved in one transaction; a failure (an overlap among the sent
// slots of a row, say) rolls all of it back. Every failure is logged with
// the tag "db". Returns the visible snapshot.
Result<TimelineSnapshot> db_restore_rows(DbState& state, SnapshotViewer viewer, const std::vector<std::string>& row_ids,
                                         const std::vector<Slot>& slots,
                                         const std::optional<std::vector<std::string>>& holes,
                                         const std::optional<std::vector<RowVersion>>& based_on = std::nullopt,
                                         const Clocks& clocks = default_clocks());

}  // namespace tidemarrow::db
