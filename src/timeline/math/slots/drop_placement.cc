#include "timeline/math/slots/drop_placement.hh"

#include <algorithm>
#include <utility>

#include "timeline/math/orderings/orderings_partitions.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/pass/scheduling_pass.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {

namespace {

// Unlocked active work of another task: the only slots a drop can land
// beside. Fixed slots and the dropped task's own pieces never steer it.
bool is_candidate(const Slot& slot, const Slot& dropped) {
  return is_movable(slot) && slot.task_id() != dropped.task_id();
}

}  // namespace

DropPlan plan_drop(const std::vector<Slot>& row, const Slot& dropped, ZonedMs drop_start_ms,
                   ZonedMs pointer_ms) {
  DropPlan plan;
  plan.start_ms = drop_start_ms;

  for (const Slot& slot : row) {
    if (!is_candidate(slot, dropped)) continue;
    const Span span = slot_span(slot);
    if (span.start > pointer_ms || pointer_ms >= span.end) continue;
    plan.target_id = slot.id;
    const ZonedMs midpoint = saturating_add(span.start, slot_length(slot) / 2);
    plan.after_target = pointer_ms >= midpoint;
    if (plan.after_target) plan.start_ms = std::max(plan.start_ms, span.end);
    break;
  }

  // Moving the start later can bring further candidates ahead, so repeat
  // until neither the set nor the start changes. Every pass but the last
  // adds a slot, so this ends after at most one pass per candidate.
  for (;;) {
    bool added = false;
    for (const Slot& slot : row) {
      if (!is_candidate(slot, dropped) || plan.ahead.contains(slot.id)) continue;
      const bool goes_ahead =
          (plan.target_id && slot.id == *plan.target_id) ? plan.after_target : slot.start_at < plan.start_ms;
      if (goes_ahead) {
        plan.ahead.insert(slot.id);
        added = true;
      }
    }
    bool moved = false;
    for (const Slot& slot : row) {
      if (!plan.ahead.contains(slot.id)) continue;
      const ZonedMs end = slot_span(slot).end;
      if (end > plan.start_ms) {
        plan.start_ms = end;
        moved = true;
      }
    }
    if (!added && !moved) break;
  }
  return plan;
}

std::vector<Slot> place_dropped_slot(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> row, const Slot& dropped,
                                     ZonedMs drop_start_ms, ZonedMs pointer_ms) {
  return place_dropped_row(cal, holes, std::move(row), dropped, drop_start_ms, pointer_ms).slots;
}

LaidRow place_dropped_row(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> row, const Slot& dropped,
                          ZonedMs drop_start_ms, ZonedMs pointer_ms) {
  const DropPlan plan = plan_drop(row, dropped, drop_start_ms, pointer_ms);

  SlotPartition split = partition_fixed_for_drop(std::move(row), plan.ahead);
  sort_slots_by_start_then_order(split.first);
  sort_slots_by_start_then_order(split.second);

  std::vector<Slot> list = std::move(split.first);
  list.reserve(list.size() + 1 + split.second.size());
  list.push_back(place_slot(dropped, plan.start_ms, slot_length(dropped)));
  for (Slot& slot : split.second) list.push_back(std::move(slot));
  return schedule_rows_pinned(cal, holes, std::move(list), {dropped.id});
}

}  // namespace tidemarrow
