/*
 * Loads the snapshot once at construction, then each json() call copies it, queries the slots
 * afresh and serializes under the lock.
 */
#include "snapshot_floor.hh"

#include "generated_team.hh"
#include "timeline/db/row_mapping.hh"
#include "timeline/db/snapshot_loading.hh"
#include "timeline/math/calendar/calendar.hh"

namespace tidemarrow::bench {

SnapshotFloor::SnapshotFloor(db::DbState& state) : state_(state) {
  auto held = state_.lock();
  base_ = *db::load_snapshot(held.conn());
  // Otherwise every copy in json() would carry slots it then overwrites.
  base_.slots.clear();
}

std::string SnapshotFloor::json() {
  TimelineSnapshot snap = base_;
  auto held = state_.lock();
  // A slot ending exactly at the history cut is kept.
  auto stmt = held->prepare_cached("SELECT * FROM slots WHERE end_at >= ?1 ORDER BY row_id, sort_order");
  must(stmt->bind_all(db::history_cut_text(app_now_ms(*TeamCalendar::defaults()))), "bind");
  snap.slots = db::collect_slots(*stmt);
  return serialize_timeline_snapshot(snap);
}

}  // namespace tidemarrow::bench
