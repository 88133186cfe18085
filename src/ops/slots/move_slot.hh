#pragma once
// Dragging a slot bar: to another place in its row, to another row of the
// same person, or onto a row of another person. Within one person the slot
// lands at the drop point and the target row is re-planned around it;
// another person receives the whole task (hand_over_task.hh).

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.hh"
#include "ops/slot_command_frame.hh"
#include "readmodel/db_state.hh"
#include "store/db_clocks.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// Where a bar was dropped, as the page sends it (move and duplicate alike).
struct SlotDrop {
  std::string slot_id;
  std::string to_assignee_id;
  // Where the bar's left edge landed; kUnreadableTime when the command's
  // text did not read.
  ZonedMs start_at;
  // The instant under the pointer; the start when absent (a text that did
  // not read is absent).
  std::optional<ZonedMs> pointer_at;
  // The row the bar was dropped on; the person's first row when it is not
  // theirs.
  std::optional<std::string> row_id;
};

// The drop's start and pointer instants; "Invalid slot time" when the start
// does not read.
struct DropInstants {
  ZonedMs start_ms;
  ZonedMs pointer_ms;
};
Result<DropInstants> read_drop_instants(const SlotDrop& drop);

// Checks, in order: the start reads ("Invalid slot time", before the lock and
// not logged), the person exists, the slot exists ("This slot no longer
// exists"), neither it nor the drop lies in the past, it is not locked or
// missed, not Offline. A set
// estimate flag is cleared at once and stays cleared whatever follows. The
// move itself runs in one transaction.
Result<TimelineSnapshot> db_move_slot(DbState& state, const SlotDrop& drop, const SlotActor& actor,
                                      ZonedMs now_ms, const Clocks& clocks);

}  // namespace tidemarrow::db
