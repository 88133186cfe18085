#pragma once
// The floor every timeline figure is measured against: the small tables
// read once, then the snapshot's slots with one SELECT and the whole
// snapshot written as JSON text. No answer can cost less than reading and
// writing what it sends.

#include <string>

#include "base/system_clock.hh"
#include "generated_team.hh"
#include "readmodel/db_state.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/row_mapping.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::bench {

class SnapshotFloor {
 public:
  explicit SnapshotFloor(db::DbState& state) : state_(state) {
    auto held = state_.lock();
    auto loaded = db::load_snapshot(held.conn());
    must(loaded.ok() ? Status() : Status(loaded.error()), "floor snapshot");
    base_ = std::move(loaded).value();
    base_.slots.clear();
  }

  std::string json() {
    TimelineSnapshot snap = base_;
    auto held = state_.lock();
    auto stmt = held->prepare_cached("SELECT * FROM slots WHERE end_at >= ?1 ORDER BY row_id, sort_order");
    must(stmt->bind_all(db::history_cut_text(zoned_ms_at_utc(*TeamCalendar::defaults(), system_utc_now()))), "bind");
    auto slots = db::collect_slots(*stmt);
    must(slots.ok() ? Status() : Status(slots.error()), "slots");
    snap.slots = std::move(slots).value();
    return serialize_timeline_snapshot(snap);
  }

 private:
  db::DbState& state_;
  TimelineSnapshot base_;
};

}  // namespace tidemarrow::bench
