#pragma once
// One imported person's first row brought in step with what the fetch found
// in Asana: tasks Asana no longer has lose their slots everywhere, tasks it
// closed are completed at the import's moment, waiting marks of tasks no
// longer open are cleared, the row's linked slots take over their tasks'
// current title, text, place, deadline and due date, and done slots of
// tasks open again are sorted into those that come back and those that stay
// done. What the row holds afterwards is the starting point of placing the
// person's new tasks (asana_place_tasks.hh).
//
// Runs on the import's connection inside its transaction; takes no lock and
// logs nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.hh"
#include "store/sql/connection.hh"
#include "timeline/math/orderings/orderings_pieces.hh"
#include "timeline/types/asana_import.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

// One person's first row in the middle of an import.
struct RowImportState {
  // Every slot of the row in row order, linked ones refreshed.
  std::vector<Slot> slots;
  // Task gids that get no new slot: the row holds them already, or they stay
  // done.
  std::unordered_set<std::string> kept_gids;
  // Task gids whose new slot is a return piece: handed back in Asana.
  std::unordered_set<std::string> return_gids;
  // The done pieces of each task completed here, in completion order.
  std::vector<PieceGroup> piece_groups;
  // Something was completed or created: the row is re-planned from today.
  bool replan_row = false;
};

Result<RowImportState> sync_linked_slots(Connection& conn, const ImportedPerson& person, std::string_view row_id,
                                         ZonedMs now_ms);

}  // namespace tidemarrow::db
