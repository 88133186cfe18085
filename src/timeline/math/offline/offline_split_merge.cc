/*
 * Splits or merges Offline slots by building the replacements from copies, erasing the originals
 * by id and appending the new slots. Both edits end in the same finishing step, which puts the row
 * in order again. Refusals are returned before the row is altered.
 */
#include "timeline/math/offline/offline_split_merge.hh"

#include <algorithm>

#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/offline/offline_conventions.hh"
#include "timeline/math/offline/offline_spans.hh"
#include "timeline/math/orderings/orderings_slots.hh"

namespace tidemarrow {

namespace {

// The sort still uses the old sort orders to settle equal starts, so renumbering has to follow it.
std::vector<Slot> finish(const TeamCalendar& cal, std::vector<Slot> slots) {
  sort_slots_by_start_then_order(slots);
  for (std::size_t i = 0; i < slots.size(); ++i) slots[i].sort_order = static_cast<std::int64_t>(i);
  return set_offline_kinds(cal, std::move(slots));
}

std::vector<Slot>::const_iterator find_id(const std::vector<Slot>& slots, std::string_view id) {
  return std::find_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.id == id; });
}

}  // namespace

Result<std::vector<Slot>> split_offline_slot(const TeamCalendar& cal, std::vector<Slot> slots, std::string_view slot_id,
                                             ZonedMs at_ms) {
  const auto found =
      std::find_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.id == slot_id && s.is_offline(); });
  if (found == slots.end()) return make_error("Not an Offline slot");
  // A copy, since it is still needed for the erase, which shifts the slots about.
  const Slot original = *found;
  const Span span = slot_span(original);
  const ZonedMs day_start = day_window_ms(cal, original.assignee_id, span.start).start;
  // With a day start at 06:00 and `at_ms` at 10:50, the 290 minutes become 297.5 and round down to
  // 285, so the cut is at 10:45.
  const ZonedMs cut =
      day_start + Duration(floor_div(saturating_add(at_ms - day_start, kOneQuantum / 2).ms(), kQuantumMs) * kQuantumMs);
  // Checked after rounding: a point inside the slot may round onto its edge, where one half would
  // be empty.
  if (!(span.start < cut && cut < span.end)) return make_error("Split inside the Offline slot");

  IdSet used;
  for (const Slot& s : slots) used.insert(s.id);
  Slot later = place_slot(original, cut, span.end - cut);
  // The used ids still include the original's, which the earlier half goes on using.
  later.id = unique_offline_piece_id(original.row_id, cut, used);
  Slot earlier = place_slot(original, span.start, cut - span.start);
  std::erase_if(slots, [&](const Slot& s) { return s.id == original.id; });
  slots.push_back(std::move(earlier));
  slots.push_back(std::move(later));
  return finish(cal, std::move(slots));
}

Result<std::vector<Slot>> merge_offline_slots(const TeamCalendar& cal, std::vector<Slot> slots,
                                              std::string_view slot_id, std::string_view other_id) {
  const OfflineNeighbours touching = offline_neighbours(cal, slots, slot_id);
  // This also ensures that both slots are Offline and of the same day, as no others are reported
  // as neighbours. A missing neighbour never equals an id.
  if (touching.previous != other_id && touching.next != other_id) {
    return make_error("Only Offline slots that touch can be merged");
  }
  const auto self = find_id(slots, slot_id);
  const auto other = find_id(slots, other_id);
  if (self == slots.end() || other == slots.end()) return make_error("Slot not found");
  const bool other_first = other->start_at < self->start_at;
  const Slot& earlier = other_first ? *other : *self;
  const Slot& later = other_first ? *self : *other;
  const ZonedMs start = earlier.start_at;
  // Built before the erase, because `earlier` and `later` refer to slots inside the list.
  Slot merged = place_slot(earlier, start, slot_span(later).end - start);
  // Own copies stay valid while the erase moves slots, even if the given views point into their
  // ids.
  const std::string first_id(slot_id);
  const std::string second_id(other_id);
  std::erase_if(slots, [&](const Slot& s) { return s.id == first_id || s.id == second_id; });
  slots.push_back(std::move(merged));
  return finish(cal, std::move(slots));
}

}  // namespace tidemarrow
