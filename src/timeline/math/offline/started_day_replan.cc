#include "timeline/math/offline/started_day_replan.hh"

#include <algorithm>
#include <string>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/math/orderings/orderings_partitions.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/pass/scheduling_pass.hh"
#include "timeline/math/pass/scheduling_pass_rejoin.hh"

namespace tidemarrow {

std::vector<Slot> replan_started_day(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots, std::string_view task_id,
                                     ZonedMs start_ms) {
  SlotPartition split = partition_task_pieces(std::move(slots), task_id);
  std::vector<Slot>& open = split.first;
  std::vector<Slot>& rest = split.second;
  if (open.empty()) return merge_touching_pieces(std::move(rest));
  sort_slots_by_start(open);

  Duration total;
  for (const Slot& piece : open) total = saturating_add(total, slot_length(piece));
  const auto first = std::find_if(open.begin(), open.end(), [&](const Slot& s) { return s.id == task_id; });
  Slot kept = clone_slot(first != open.end() ? *first : open.front());
  if (kept.id == task_id) {
    kept.part_of.clear();
  } else {
    kept.part_of = std::string(task_id);
  }
  kept = place_slot(kept, start_ms, total);
  const std::string pinned = kept.id;
  rest.push_back(std::move(kept));
  sort_slots_by_start_then_order(rest);
  return schedule_rows(cal, holes, std::move(rest), {pinned});
}

}  // namespace tidemarrow
