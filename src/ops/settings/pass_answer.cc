/*
 * Carries the rows a team-wide pass stores over to the snapshot that answers the change. Staging
 * is set up before the pass, settled once the pass returns, and consumed or bypassed by the answer
 * after the commit; `staged_` is the state these steps share.
 */
#include "ops/settings/pass_answer.hh"

#include <utility>

#include "ops/write_frame.hh"
#include "readmodel/kept_timeline.hh"
#include "readmodel/snapshot_loading.hh"

namespace tidemarrow::db {

void PassRows::stage(Connection& conn, TeamRelayPlan& plan, const Clocks& clocks) {
  staged_.reset();
  KeptTimeline* kept = conn.kept();
  if (kept == nullptr || !plan.lay_out_rows) return;
  staged_ = kept->stage_rows(conn, clocks);
  if (!staged_) return;
  // The callback keeps a bare pointer into `staged_`, so the plan must store no row through it
  // once `staged_` is reset or moved away.
  plan.keep_stored = [rows = staged_.get()](const std::string& row_id, std::vector<Slot> stored) {
    rows->take(row_id, std::move(stored));
  };
}

void PassRows::finish(const Passed& passed) {
  if (!staged_) return;
  const bool built = staged_->finish();
  // A pass that handed slots back did not hand them here.
  if (!built || !passed.ok() || !*passed || !(*passed)->empty()) staged_.reset();
}

Result<TimelineSnapshot> PassRows::answer(Connection& conn, SnapshotViewer viewer,
                                          std::optional<std::vector<Slot>> laid_out, const Clocks& clocks) {
  // No list came back, as when the chosen time zone was already stored: the answer is read from
  // the stored timeline.
  if (!laid_out) return snapshot_after_write(conn, viewer, clocks);
  if (staged_) {
    KeptTimeline* kept = conn.kept();
    const Result<bool> taken = kept != nullptr ? kept->keep_staged_rows(conn, std::move(staged_)) : Result<bool>(false);
    // The empty list stands for the staged rows only where they are kept.
    if (!taken.ok() || !*taken) return snapshot_after_write(conn, viewer, clocks);
  }
  return load_visible_snapshot_laid_out(conn, viewer, std::move(*laid_out), clocks);
}

}  // namespace tidemarrow::db
