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
  using Passed = Result<std::optional<std::vector<Slot>>>;

  // Runs `pass` (the team-wide pass over `plan`) inside the change's
  // transaction, the rows it stores going to the kept timeline's staging
  // when it has one. The staging's threads are done when this returns, or
  // throws: nothing they read changes under them.
  template <class Pass>
  Passed run(Connection& conn, TeamRelayPlan& plan, const Clocks& clocks, Pass&& pass) {
    stage(conn, plan, clocks);
    try {
      Passed passed = pass();
      finish(passed);
      return passed;
    } catch (...) {
      staged_.reset();
      throw;
    }
  }
  // The answer after the commit; `laid_out` is what the pass handed back.
  Result<TimelineSnapshot> answer(Connection& conn, SnapshotViewer viewer,
                                  std::optional<std::vector<Slot>> laid_out, const Clocks& clocks);

 private:
  void stage(Connection& conn, TeamRelayPlan& plan, const Clocks& clocks);
  // Waits for the rows staged. They are let go unless the pass found every
  // row standing and handed back no slot of its own.
  void finish(const Passed& passed);

  std::unique_ptr<StagedRows> staged_;
};

}  // namespace tidemarrow::db
