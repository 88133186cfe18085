/*
 * Adds up to amount_ms of Offline time to one day by widening its Offline slots. Free time is
 * taken after the last slot first, then in the gaps from the last slot back to the day start, each
 * cut short by work that is neither started nor done. The added spans are merged with the old
 * ones, and the day's slots are replaced by one slot per merged span.
 */
#include "timeline/math/offline/offline_give_back.hh"

#include <algorithm>
#include <optional>

#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/offline/offline_conventions.hh"
#include "timeline/math/orderings/orderings_calendar.hh"
#include "timeline/math/orderings/orderings_slots.hh"

namespace tidemarrow {

std::vector<Slot> give_back_offline_time(const TeamCalendar& cal, std::vector<Slot> slots, ZonedMs day_start_ms,
                                         Duration amount_ms) {
  std::vector<Slot> day;
  for (const Slot& s : slots) {
    if (s.is_offline() && day_window_ms(cal, s.assignee_id, s.start_at).start == day_start_ms) day.push_back(s);
  }
  sort_slots_by_start(day);
  if (day.empty() || amount_ms <= Duration(0)) return slots;

  // Offline time may lie over started and done work, never over other work.
  std::vector<Span> working;
  for (const Slot& s : slots) {
    if (!s.is_offline() && s.status != SlotStatus::Started && s.status != SlotStatus::Done) {
      working.push_back(slot_span(s));
    }
  }

  std::vector<Span> added;
  Duration remaining = amount_ms;
  const ZonedMs g = slot_span(day.back()).end;
  ZonedMs limit = day_start_ms + kOneDay;
  if (g < limit) {
    std::optional<ZonedMs> earliest;
    for (const Span& w : working) {
      // Work running across g starts before it, which makes `take` negative, so nothing is added
      // after the last slot.
      if (w.end > g && w.start < limit) earliest = earliest ? std::min(*earliest, w.start) : w.start;
    }
    if (earliest) limit = std::min(limit, *earliest);
    const Duration take = std::min(limit - g, remaining);
    if (take > Duration(0)) {
      added.push_back(Span{g, g + take});
      remaining -= take;
    }
  }
  for (std::size_t i = day.size(); i-- > 0 && remaining > Duration(0);) {
    const ZonedMs s = day[i].start_at;
    ZonedMs o = i == 0 ? day_start_ms : slot_span(day[i - 1]).end;
    if (s > o) {
      std::optional<ZonedMs> latest;
      for (const Span& w : working) {
        if (w.end > o && w.start < s) latest = latest ? std::max(*latest, w.end) : w.end;
      }
      if (latest && *latest > o) o = *latest;
    }
    const Duration take = std::min(s - o, remaining);
    if (take > Duration(0)) {
      // Time is added right against the slot, so the two merge later. For a slot at 12:00, work
      // ending at 11:30 and 1 h remaining, 11:30 to 12:00 is added and 30 minutes go on to the
      // earlier gaps.
      added.push_back(Span{s - take, s});
      remaining -= take;
    }
  }
  if (added.empty()) return slots;

  std::vector<Span> spans = added;
  for (const Slot& s : day) spans.push_back(slot_span(s));
  sort_spans(spans);
  std::vector<Span> merged;
  for (const Span& span : spans) {
    if (!merged.empty() && span.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, span.end);
    } else {
      merged.push_back(span);
    }
  }

  IdSet day_ids;
  for (const Slot& s : day) day_ids.insert(s.id);
  std::vector<Slot> result = slots_except_ids(std::move(slots), day_ids);
  for (const Span& m : merged) {
    const Slot* chosen = &day.front();
    for (const Slot& s : day) {
      const Span span = slot_span(s);
      // The earliest slot inside the merged span is the one rebuilt: 12:00-13:00 and 14:00-15:00
      // with the gap filled become one slot, and the second id is gone.
      if (span.start < m.end && span.end > m.start) {
        chosen = &s;
        break;
      }
    }
    result.push_back(place_slot(*chosen, m.start, m.end - m.start));
  }
  sort_slots_by_start_then_order(result);
  return set_offline_kinds(cal, std::move(result));
}

}  // namespace tidemarrow
