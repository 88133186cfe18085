/*
 * Moves a middle Offline slot within its day and lays the work around it again. The nearest fixed
 * slots on both sides and the day window give the range for the new start, and the snapped request
 * is clamped to it. Movable work in that range that does not start in the past is then taken out,
 * re-laid with the slot in its new place and put through the scheduling pass with the rest.
 */
#include "timeline/math/offline/offline_middle_move.hh"

#include <algorithm>
#include <optional>

#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/offline/offline_conventions.hh"
#include "timeline/math/offline/offline_relay_after.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/pass/scheduling_pass.hh"

namespace tidemarrow {

Result<std::vector<Slot>> move_middle_delta(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots, std::string_view slot_id,
                                            ZonedMs new_start_ms, ZonedMs now_ms) {
  const auto found = std::find_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.id == slot_id; });
  if (found == slots.end()) return make_error("Slot not found");
  const Slot moved = *found;
  const Span span = slot_span(moved);
  const DayWindow own = day_window_ms(cal, moved.assignee_id, span.start);
  if (!moved.is_offline() || span.start == own.start || span.end == own.next_start) {
    return make_error("Only a middle Delta can be moved");
  }
  const Duration length = span.length();
  const ZonedMs day_start = own.start;
  const ZonedMs day_end = day_window_ms(cal, slots.front().assignee_id, day_start).next_start;

  std::optional<ZonedMs> previous_bound;
  std::optional<ZonedMs> next_bound;
  for (const Slot& s : slots) {
    if (!s.is_fixed() || s.id == moved.id) continue;
    const Span o = slot_span(s);
    if (o.end <= span.start) previous_bound = std::max(previous_bound.value_or(o.end), o.end);
    if (o.start >= span.end) next_bound = std::min(next_bound.value_or(o.start), o.start);
  }
  const ZonedMs lower = std::max(previous_bound.value_or(day_start), day_start);
  const ZonedMs upper = std::min(next_bound.value_or(day_end), day_end);

  const ZonedMs lowest = std::max(lower, day_start + kOneQuantum);
  // With bounds at 9:00 and 17:00 inside a wider day and a 1 h slot, the start may lie from 9:00
  // to 16:00.
  const ZonedMs highest = std::min(day_end - kOneQuantum, upper) - length;
  // std::clamp needs a low bound that is not above the high one, so a range too small for the slot
  // has to leave here.
  if (highest < lowest) return slots;
  // The grid counts from the day start: with a day starting at 6:10, a request for 12:20 is 6 h 10
  // min in, rounds to 6 h 15 min and gives 12:25.
  const ZonedMs snapped =
      day_start + Duration(floor_div(saturating_add(new_start_ms - day_start, kOneQuantum / 2).ms(), kQuantumMs) *
                           kQuantumMs);
  const ZonedMs target = std::clamp(snapped, lowest, highest);
  if (target == span.start) return slots;

  // Work is never re-laid into the past.
  const ZonedMs from = std::max(lower, ZonedMs(-floor_div(-now_ms.ms(), kQuantumMs) * kQuantumMs));
  std::vector<Slot> relaid;
  std::vector<Slot> kept;
  for (const Slot& s : slots) {
    if (s.id == moved.id) continue;
    const ZonedMs start = s.start_at;
    if (is_movable(s) && start >= from && start < upper) {
      relaid.push_back(s);
    } else {
      kept.push_back(s);
    }
  }
  sort_slots_by_start_then_order(relaid);
  kept.push_back(place_slot(moved, target, length));
  std::vector<Slot> laid = relay_after_offline_change(cal, slots, std::move(kept), std::move(relaid), from, from);
  sort_slots_by_start_then_order(laid);
  return set_offline_kinds(cal, schedule_rows(cal, holes, std::move(laid), {}));
}

}  // namespace tidemarrow
