/*
 * Answers a finished write by reading the stored timeline back through the caller's connection.
 */
#include "ops/write_frame.hh"

#include "readmodel/snapshot_loading.hh"

namespace tidemarrow::db {

Result<TimelineSnapshot> snapshot_after_write(Connection& conn, SnapshotViewer viewer, const Clocks& clocks) {
  return load_visible_snapshot(conn, viewer, clocks);
}

}  // namespace tidemarrow::db
