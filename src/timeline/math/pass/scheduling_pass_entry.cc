/*
 * Brings stored slots into the form the pass expects, working on copies so that the caller's list
 * stays as it was. Two routes sort by (sortOrder, id) and end in the pass with nothing pinned: one
 * keeps the stored starts, the other first packs the row from an anchor. Both hand `holes` on by
 * reference, so a hole closed for one row is gone for the next call. Grouping a flat list into
 * rows needs neither calendar nor holes.
 */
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
  return schedule_in_order(cal, holes, std::span<const Slot>(slots));
}

std::vector<Slot> schedule_in_order(const TeamCalendar& cal, OpenHoles& holes, std::span<const Slot> slots) {
  // The caller's slots are ordered through pointers and copied once, in
  // that order; the pass is checked against them rather than against a
  // second copy. The order is sort_slots_by_order_then_id's: stable, by
  // (sortOrder, id).
  std::vector<const Slot*> ordered;
  ordered.reserve(slots.size());
  for (const Slot& s : slots) ordered.push_back(&s);
  const auto before = [](const Slot* a, const Slot* b) {
    return std::pair(a->sort_order, std::string_view(a->id)) < std::pair(b->sort_order, std::string_view(b->id));
  };
  // Stored rows mostly come in that order already.
  if (!std::is_sorted(ordered.begin(), ordered.end(), before)) std::stable_sort(ordered.begin(), ordered.end(), before);
  std::vector<Slot> row;
  row.reserve(ordered.size());
  for (const Slot* s : ordered) row.push_back(*s);
  // `ordered` points into the caller's slots, not into `row`, so it outlives the move and matches
  // it position by position.
  return schedule_rows_as_given(cal, holes, std::move(row), ordered);
}

std::vector<Slot> schedule_from_anchor(const TeamCalendar& cal, OpenHoles& holes, const std::vector<Slot>& slots,
                                       std::optional<ZonedMs> anchor) {
  if (slots.empty()) return {};
  std::vector<Slot> row = slots;
  sort_slots_by_order_then_id(row);

  // The front is the lowest (sortOrder, id), not the earliest start: with order 1 at 10:00 and
  // order 2 at 09:00, packing begins at 10:00.
  const ZonedMs from = anchor.value_or(row.front().start_at);
  return schedule_rows(cal, holes, lay_back_to_back_in_place(std::move(row), from), {});
}

std::vector<std::vector<Slot>> group_slots_by_row(const std::vector<Slot>& slots) {
  std::vector<std::string> keys;
  SlotsByRow groups;
  for (const Slot& s : slots) {
    // A slot without a rowId shares a group with slots whose rowId equals its person's id.
    const std::string& key = s.row_id.empty() ? s.assignee_id : s.row_id;
    auto [it, inserted] = groups.try_emplace(key);
    if (inserted) keys.push_back(key);
    it->second.push_back(s);
  }
  return take_row_groups(keys, std::move(groups));
}

}  // namespace tidemarrow
