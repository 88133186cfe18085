#pragma once
// The floor every snapshot figure is measured against: the small tables read
// once, then one SELECT of the snapshot's slots and the whole snapshot
// written as JSON text.

#include <string>

#include "timeline/db/db_state.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::bench {

class SnapshotFloor {
 public:
  explicit SnapshotFloor(db::DbState& state);
  std::string json();

 private:
  db::DbState& state_;
  TimelineSnapshot base_;
};

}  // namespace tidemarrow::bench
