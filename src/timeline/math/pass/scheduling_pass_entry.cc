#include "timeline/math/pass/scheduling_pass_entry.hh"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "timeline/math/orderings/orderings_collects.hh"
#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/pass/scheduling_pass.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {

std::vector<Slot> schedule_in_order(const TeamCalendar& cal, OpenHoles& holes, const std::vector<Slot>& slots) {
  // A row read in its order is the pass's input as given: one copy of it
  // serves, and the pass is checked against the caller's list.
  const auto in_order = [](const Slot& a, const Slot& b) {
    return std::pair(a.sort_order, std::string_view(a.id)) < std::pair(b.sort_order, std::string_view(b.id));
  };
  if (std::is_sorted(slots.begin(), slots.end(), in_order)) return schedule_rows_as_given(cal, holes, slots, slots);
  std::vector<Slot> row = slots;
  sort_slots_by_order_then_id(row);
  return schedule_rows(cal, holes, std::move(row), {});
}

std::vector<Slot> schedule_from_anchor(const TeamCalendar& cal, OpenHoles& holes, const std::vector<Slot>& slots,
                                       std::optional<ZonedMs> anchor) {
  if (slots.empty()) return {};
  std::vector<Slot> row = slots;
  sort_slots_by_order_then_id(row);

  const ZonedMs from = anchor.value_or(row.front().start_at);
  return schedule_rows(cal, holes, lay_back_to_back_in_place(std::move(row), from), {});
}

std::vector<std::vector<Slot>> group_slots_by_row(const std::vector<Slot>& slots) {
  std::vector<std::string> keys;
  SlotsByRow groups;
  for (const Slot& s : slots) {
    const std::string& key = s.row_id.empty() ? s.assignee_id : s.row_id;
    auto [it, inserted] = groups.try_emplace(key);
    if (inserted) keys.push_back(key);
    it->second.push_back(s);
  }
  return take_row_groups(keys, std::move(groups));
}

}  // namespace tidemarrow
