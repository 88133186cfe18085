/*
 * Divides a row's slots into two lists by a yes-or-no test. Each function supplies only the test
 * that sends a slot to `first`, and split_by does the walk. The list is taken by value, so a
 * caller that still needs it passes a copy.
 */
#include "timeline/math/orderings/orderings_partitions.hh"

#include <utility>

namespace tidemarrow {

namespace {

template <class Test>
SlotPartition split_by(std::vector<Slot> slots, Test goes_first) {
  SlotPartition out;
  for (Slot& slot : slots) {
    if (goes_first(slot)) {
      out.first.push_back(std::move(slot));
    } else {
      out.second.push_back(std::move(slot));
    }
  }
  return out;
}

}  // namespace

SlotPartition partition_fixed_for_drop(std::vector<Slot> slots, const IdSet& held) {
  return split_by(std::move(slots), [&](const Slot& s) { return s.is_fixed() || is_listed(held, s.id); });
}

SlotPartition partition_done_or_listed(std::vector<Slot> slots, const IdSet& ids) {
  return split_by(std::move(slots),
                  [&](const Slot& s) { return s.status == SlotStatus::Done || is_listed(ids, s.id); });
}

SlotPartition partition_replannable(std::vector<Slot> slots, ZonedMs instant) {
  return split_by(std::move(slots), [&](const Slot& s) {
    if (s.locked || s.status == SlotStatus::Blocked || s.status == SlotStatus::Reserved) return true;
    // The start of the slot's day is compared, not its own start. With an instant of 10:00, a slot
    // at 15:00 that day has day start 00:00 and stays in `first`; with an instant of exactly 00:00
    // it goes to `second`.
    return day_start_of(s.start_at) < instant;
  });
}

SlotPartition partition_by_end_after(std::vector<Slot> slots, ZonedMs instant) {
  return split_by(std::move(slots), [&](const Slot& s) { return slot_span(s).end <= instant; });
}

SlotPartition partition_task_pieces(std::vector<Slot> slots, std::string_view task_id) {
  return split_by(std::move(slots),
                  [&](const Slot& s) { return s.task_id() == task_id && is_active_status(s.status); });
}

}  // namespace tidemarrow
