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

std::optional<std::string> current_viewer() {
  std::lock_guard lock(cell().mu);
  return cell().viewer;
}

void reset_current_viewer_for_tests() {
  std::lock_guard lock(cell().mu);
  cell().viewer.reset();
}

}  // namespace tidemarrow::db
