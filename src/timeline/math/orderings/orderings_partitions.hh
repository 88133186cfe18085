#pragma once
// The splits the scheduling pass makes before it lays a row out: what stays
// and what moves, what is over and what is still to come, one task's pieces
// and the rest. Each step looks at every slot once, in list order, and moves
// it unchanged into one of two lists; both lists keep the input order.

#include <cstdint>
#include <string_view>
#include <vector>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {

struct SlotPartition {
  std::vector<Slot> first;
  std::vector<Slot> second;
};

// First: locked, or done, blocked, reserved or missed, or held in place by
// the drop (`held`). Second: the movable slots the drop may push.
SlotPartition partition_fixed_for_drop(std::vector<Slot> slots, const IdSet& held);

// First: done, or listed in `ids` (lock plays no part). Second: the rest.
SlotPartition partition_done_or_listed(std::vector<Slot> slots, const IdSet& ids);

// First: locked, blocked or reserved, or starting on a UTC day before
// `instant_ms`. Second: the slots a re-plan from the instant may move. The
// instant is not rounded, so an instant inside a day keeps that day's slots
// in the first list.
SlotPartition partition_replannable(std::vector<Slot> slots, ZonedMs instant);

// First: slots whose end (start + slot length) is at or before the instant.
// Second: slots that still end after it.
SlotPartition partition_by_end_after(std::vector<Slot> slots, ZonedMs instant);

// First: the active (pending, return, started) pieces of the task; lock plays
// no part. Second: everything else, the task's done pieces included.
SlotPartition partition_task_pieces(std::vector<Slot> slots, std::string_view task_id);

}  // namespace tidemarrow
