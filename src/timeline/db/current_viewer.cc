/*
 * Resolves the viewer from two places: a thread's own override, set and cleared by
 * RequestViewerScope and read without locking, then the shared value under its mutex.
 */
#include "timeline/db/current_viewer.hh"

#include <mutex>

namespace tidemarrow::db {
namespace {

struct ViewerCell {
  std::mutex mu;
  std::optional<std::string> viewer;
};

ViewerCell& cell() {
  static ViewerCell c;
  return c;
}

}  // namespace

void set_current_viewer(std::string_view viewer_id) {
  std::string copy(viewer_id);
  std::lock_guard lock(cell().mu);
  cell().viewer = std::move(copy);
}

namespace {
thread_local std::optional<std::string> request_viewer;
}  // namespace

RequestViewerScope::RequestViewerScope(std::string viewer_id) { request_viewer = std::move(viewer_id); }
// Clears instead of restoring, so an inner scope's end would drop the outer viewer too.
RequestViewerScope::~RequestViewerScope() { request_viewer.reset(); }

std::optional<std::string> current_viewer() {
  // An empty id still counts as present here.
  if (request_viewer) return request_viewer;
  std::lock_guard lock(cell().mu);
  return cell().viewer;
}

void reset_current_viewer_for_tests() {
  std::lock_guard lock(cell().mu);
  cell().viewer.reset();
}

}  // namespace tidemarrow::db
