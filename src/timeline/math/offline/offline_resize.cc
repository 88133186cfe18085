/*
 * Turns a new length for one Offline part into a signed change and a pair of parts: the target
 * that takes it and the partner that makes up for it. Which part was edited follows from where the
 * slot touches its day window, not from its stored kind. The current time matters only in choosing
 * a partner for the evening.
 */
#include "timeline/math/offline/offline_resize.hh"

#include <algorithm>
#include <string>

#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/offline/offline_day_parts.hh"
#include "timeline/math/orderings/orderings_keys.hh"

namespace tidemarrow {

namespace {

// A middle part that does not exist yet is anchored this long after the day start.
constexpr Duration kLateMiddleOffset = 14 * kOneHour;

}  // namespace

Result<std::vector<Slot>> resize_offline_part(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots,
                                              std::string_view slot_id, Duration new_length_ms,
                                              ZonedMs now_ms) {
  const auto it = std::find_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.id == slot_id; });
  if (it == slots.end()) return make_error("Slot not found");
  if (!it->is_offline()) return make_error("Not an Offline slot");
  const Slot edited = *it;
  const Span span = slot_span(edited);
  const DayWindow window = day_window_ms(cal, edited.assignee_id, span.start);
  const ZonedMs ds = window.start;
  const DayParts parts = day_offline_parts(cal, slots, ds);
  const DayPartRef morning = morning_part_reference(parts, ds);
  const DayPartRef evening = evening_part_reference(parts);

  DayPartRef target;
  DayPartRef partner;
  // Tested first, so a slot that fills the whole window counts as the morning part.
  if (span.start == window.start) {
    target = morning;
    partner = evening;
  } else if (span.end != window.next_start) {
    target = middle_part_reference(edited);
    partner = evening;
  } else {
    target = evening;
    const Duration morning_length = parts.morning ? slot_length(*parts.morning) : Duration();
    // The morning can compensate until it is over. Without a morning part its length is zero, and
    // this holds only up to the day start.
    if (now_ms <= ds || now_ms < ds + morning_length) {
      partner = morning;
    } else {
      const auto ahead = std::find_if(parts.middle.begin(), parts.middle.end(),
                                      [&](const Slot& m) { return slot_span(m).end > now_ms; });
      if (ahead != parts.middle.end()) {
        partner = middle_part_reference(*ahead);
      } else if (!parts.middle.empty() || now_ms >= ds + kLateMiddleOffset) {
        return make_error(std::string(kEveningCantChangeRefusal));
      } else {
        // With no middle part and the anchor still ahead, a part without a slot is the partner:
        // for a day start at 06:00 it is anchored at 20:00.
        partner = DayPartRef{std::nullopt, ds + kLateMiddleOffset, DayPartKind::Middle, false};
      }
    }
  }

  const Duration wanted = std::max(new_length_ms, Duration(0));
  // Adding half a step before rounding down gives the nearest step: 50 minutes become 57.5 and
  // then 45, while 53 become 60.5 and then 60. A tie goes up.
  const Duration rounded(floor_div(saturating_add(wanted, kOneQuantum / 2).ms(), kQuantumMs) * kQuantumMs);
  const Duration change = rounded - (target.slot ? slot_length(*target.slot) : Duration());
  return relay_day_parts(cal, holes, std::move(slots), ds, target, partner, change, edited, RelayAfterShrink::Yes, now_ms);
}

}  // namespace tidemarrow
