#pragma once
// What a move to another person leaves behind. The task goes as one slot
// that carries the work still to do; history stays with the old person as
// records: the elapsed part of a started piece becomes a done record, and a
// pending or returned piece that ended after its deadline passed becomes a
// missed record.

#include <cstdint>
#include <string>
#include <vector>

#include "timeline/types/slot.hh"

namespace tidemarrow {

struct MoveSplit {
  // Every piece of the task that leaves the old person's rows, in start
  // order, the moved slot's own id included.
  std::vector<std::string> piece_ids;
  // New slots holding the elapsed part of started pieces.
  std::vector<Slot> done_records;
  // New slots holding pending or returned pieces that ended overdue.
  std::vector<Slot> missed_records;
  // The length the moved slot carries into the new row; always above 0.
  Duration length_to_plan_ms;
};

// "<piece id>-done-<start ms>" and "<piece id>-missed-<start ms>".
std::string done_record_id(const Slot& piece, ZonedMs start_ms);
std::string missed_record_id(const Slot& piece, ZonedMs start_ms);

// `person_slots`: every slot of every row of the moved slot's person.
//
// An active moved slot takes its task along: every active piece of the task
// (same task id, or the same non-empty Asana gid), and the length to plan is
// the work left in them. A done, blocked or reserved moved slot travels
// alone with its own length: the task's active pieces stay with the old
// person as active work, so pending time never turns into done time at the
// new person.
MoveSplit split_off_records_for_move(const std::vector<Slot>& person_slots, const Slot& moved, ZonedMs now_ms);

}  // namespace tidemarrow
