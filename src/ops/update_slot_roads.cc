/*
 * One mutex guards the process-wide roads; readers get a copy, so a road runs outside the lock.
 */
#include "ops/update_slot_roads.hh"

#include <mutex>
#include <utility>

namespace tidemarrow::db {
namespace {

struct RoadCell {
  std::mutex mu;
  UpdateSlotRoads roads;
};

RoadCell& cell() {
  // Built on first use, whatever the order of static initialisation.
  static RoadCell c;
  return c;
}

}  // namespace

void install_update_slot_roads(UpdateSlotRoads roads) {
  std::lock_guard lock(cell().mu);
  cell().roads = std::move(roads);
}

UpdateSlotRoads installed_update_slot_roads() {
  std::lock_guard lock(cell().mu);
  return cell().roads;
}

}  // namespace tidemarrow::db
