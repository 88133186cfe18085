/*
 * Runs an edit by handing it to the timeline function for its kind, picked at compile time from
 * the variant's alternative. The edge and its minutes go into move_offline_edge itself, while the
 * other two kinds share the check after their call, which needs both the stored row and the
 * changed one.
 */
#include "ops/offline/offline_update_roads.hh"

#include <type_traits>
#include <variant>

#include "timeline/math/offline/offline_middle_move.hh"
#include "timeline/math/offline/offline_resize.hh"

namespace tidemarrow::db {

Result<std::vector<Slot>> run_offline_edit(const OfflineEditRequest& r) {
  // Stands in when the request brings no set of holes; whatever the edit does to it ends with this
  // call.
  OpenHoles none;
  OpenHoles& holes = r.open_holes != nullptr ? *r.open_holes : none;
  return std::visit(
      [&](const auto& edit) -> Result<std::vector<Slot>> {
        using Edit = std::decay_t<decltype(edit)>;
        if constexpr (std::is_same_v<Edit, OfflineEdgeMove>) {
          return move_offline_edge(*r.calendar, holes, r.row, r.slot.id, edit.edge, edit.edge_ms, r.now_ms, r.planning_edge,
                                   r.edge_minutes);
        } else {
          std::vector<Slot> changed;
          if constexpr (std::is_same_v<Edit, MiddleDeltaMove>) {
            TRY_ASSIGN(changed, move_middle_delta(*r.calendar, holes, r.row, r.slot.id, edit.new_start_ms, r.now_ms));
          } else {
            TRY_ASSIGN(changed, resize_offline_part(*r.calendar, holes, r.row, r.slot.id, edit.requested_ms, r.now_ms));
          }
          TRY(check_planning_edge(*r.calendar, r.row, changed, r.now_ms, r.planning_edge, r.edge_minutes));
          return changed;
        }
      },
      r.edit);
}

}  // namespace tidemarrow::db
