#pragma once
// The answer of a team-wide setting whose pass lays out and stores every
// row. With a kept timeline, each row the pass stores is built into its
// kept row beside the pass (StagedRows) rather than held until the end:
// the answer takes those rows when the pass found every row as a re-lay
// leaves it, as it takes the pass's slots otherwise.

#include <memory>
#include <optional>
#include <vector>

#include "base/result.hh"
#include "ops/offline/team_relay_pass.hh"
#include "readmodel/snapshot_viewer.hh"
#include "readmodel/staged_rows.hh"
#include "store/db_clocks.hh"
#include "store/sql/connection.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

class PassRows {
 public:
  // Inside the change's transaction, before the pass: the rows the plan
  // stores go to the kept timeline's staging, when it has one.
  void stage(Connection& conn, TeamRelayPlan& plan, const Clocks& clocks);
  // Right after the pass, whatever it gave: waits for the rows staged.
  // They are let go unless the pass found every row standing and handed
  // back no slot of its own.
  void finish(const Result<std::optional<std::vector<Slot>>>& passed);
  // The answer after the commit; `laid_out` is what the pass handed back.
  Result<TimelineSnapshot> answer(Connection& conn, SnapshotViewer viewer,
                                  std::optional<std::vector<Slot>> laid_out, const Clocks& clocks);

 private:
  std::unique_ptr<StagedRows> staged_;
};

}  // namespace tidemarrow::db
