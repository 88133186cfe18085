#include "timeline/math/orderings/orderings_day_parts.hh"

#include "timeline/math/orderings/orderings_keys.hh"

namespace tidemarrow {

std::string_view day_part_name(ZonedMs start, Duration length, const DayWindow& day) {
  if (start == day.start) return kMorningPart;
  if (saturating_add(start, length) == day.next_start) return kEveningPart;
  return kLunchPart;
}

std::vector<Slot> label_day_parts(std::vector<Slot> slots, const DayWindowLookup& day_window) {
  for (Slot& slot : slots) {
    if (!slot.is_offline()) continue;
    const std::string_view name =
        day_part_name(slot.start_at, slot_length(slot), day_window(slot.assignee_id, slot.start_at));
    if (slot.delta != name) slot.delta = name;
  }
  return slots;
}

void label_day_part(const TeamCalendar& cal, Slot& slot) {
  if (!slot.is_offline()) return;
  const std::string_view name =
      day_part_name(slot.start_at, slot_length(slot), day_window_ms(cal, slot.assignee_id, slot.start_at));
  if (slot.delta != name) slot.delta = name;
}

std::vector<Slot> label_day_parts(const TeamCalendar& cal, std::vector<Slot> slots) {
  return label_day_parts(std::move(slots), [&cal](std::string_view person_id, ZonedMs t) {
    return day_window_ms(cal, person_id, t);
  });
}

}  // namespace tidemarrow
