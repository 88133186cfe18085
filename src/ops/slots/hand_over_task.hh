#pragma once
// Moving a task to another person. Every active piece of the task leaves the
// old person's rows; the moved slot arrives in the new row as one slot that
// carries the work still to do, at the drop point, with the comments of all
// the pieces. The history stays with the old person as done and missed
// records; the old rows are renumbered, not re-planned. A done, blocked or
// reserved slot travels alone, so pending work never becomes done time.

#include <cstdint>
#include <string>

#include "base/result.hh"
#include "store/sql/connection.hh"
#include "store/utc_stamp.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

struct TaskHandOver {
  std::string to_person_id;
  // A row of the new person.
  std::string target_row_id;
  ZonedMs start_ms;
  ZonedMs pointer_ms;
  // When the command began (zoned): what lies before it is history.
  ZonedMs now_ms;
};

// `moved`: the stored slot, its estimate flag already cleared when it was
// set. Reads first, then writes everything in one transaction of its own
// (stamping "updated_at"); a failure leaves the task with the old person.
// The caller holds the lock and has no transaction open.
Status move_slot_to_row(Connection& conn, const Slot& moved, const TaskHandOver& hand_over,
                        const UtcClock& clock = system_utc_clock());

}  // namespace tidemarrow::db
