/*
 * Changes one day's Offline total by moving two inner edges: the end of the morning part and the
 * start of the evening part. The difference to the wanted total is offered to one part, and what
 * it can't take goes to the other. The two parts are then rebuilt from their new edges and handed
 * over with the rest of the row for replanning. Several early exits return the row untouched
 * before anything is computed.
 */
#include "timeline/math/offline/offline_relayout.hh"

#include <algorithm>
#include <optional>
#include <string>

#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/offline/offline_conventions.hh"
#include "timeline/math/offline/offline_day_parts.hh"
#include "timeline/math/offline/offline_merge.hh"

namespace tidemarrow {

namespace {

// Counts only the time inside the day: with a window 00:00-24:00, a slot from 20:00 to 08:00 the
// next morning adds 4 hours.
Duration offline_total(const std::vector<Slot>& slots, ZonedMs ds, ZonedMs ns) {
  Duration total;
  for (const Slot& s : slots) {
    if (!s.is_offline()) continue;
    const Span span = slot_span(s);
    total += std::max(Duration(0), std::min(span.end, ns) - std::max(span.start, ds));
  }
  return total;
}

bool runs_across(const TeamCalendar& cal, const Span& span, ZonedMs t) { return span.start < t && span.end > t; }

}  // namespace

std::vector<Slot> relay_row_offline(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots,
                                    ZonedMs day_start_ms, Duration wanted_ms, FirstPart first_part) {
  if (slots.empty()) return slots;
  const ZonedMs ds = day_start_ms;
  const ZonedMs ns = day_window_ms(cal, slots.front().assignee_id, ds).next_start;
  const Duration current = offline_total(slots, ds, ns);
  if (current == Duration(0) || current == wanted_ms) return slots;

  const DayParts parts = day_offline_parts(cal, slots, ds);
  for (const Slot& s : slots) {
    if (!s.is_offline()) continue;
    const Span span = slot_span(s);
    // Such a slot belongs to two days, so resizing it here would change the neighbouring day as
    // well. Merely touching the boundary doesn't count.
    if (runs_across(cal, span, ds) || runs_across(cal, span, parts.next_start)) return slots;
  }
  const Slot* template_slot = parts.evening   ? &*parts.evening
                              : parts.morning ? &*parts.morning
                              : !parts.middle.empty() ? &parts.middle.front()
                                                      : nullptr;
  if (template_slot == nullptr) return slots;

  // A missing part becomes an empty span at its edge of the day, so it can grow from zero length
  // like an existing one.
  const Span morning = parts.morning ? slot_span(*parts.morning) : Span{ds, ds};
  const Span evening = parts.evening ? slot_span(*parts.evening) : Span{parts.next_start, parts.next_start};
  ZonedMs ms = morning.start, me = morning.end, es = evening.start, ee = evening.end;
  IdSet part_ids;
  if (parts.morning) part_ids.insert(parts.morning->id);
  if (parts.evening) part_ids.insert(parts.evening->id);
  // The two parts are left out, or they would stand in the way of their own growth.
  const std::vector<Span> busy = fixed_spans_except(slots, part_ids);

  const Duration zero(0);
  const Duration difference = wanted_ms - current;
  Duration remaining = difference > zero ? difference : -difference;
  // Growing moves the evening's start back to the latest busy end after the morning. With the
  // morning ending at 08:00, the evening starting at 18:00, work 09:00-17:00 and 3 hours to add,
  // the evening takes 1 hour, the morning then takes 1 hour up to 09:00, and the last hour is
  // dropped. Shrinking takes at most the part's whole length.
  const auto evening_step = [&] {
    Duration take;
    if (difference > zero) {
      ZonedMs limit = me;
      for (const Span& b : busy) {
        if (b.end > me && b.end <= es) limit = std::max(limit, b.end);
      }
      take = std::min(remaining, std::max(zero, es - limit));
      es -= take;
    } else {
      take = std::min(remaining, ee - es);
      es += take;
    }
    remaining -= take;
  };
  const auto morning_step = [&] {
    Duration take;
    if (difference > zero) {
      // Reads `es` as the evening step may have left it, so the two parts can't grow into each
      // other.
      ZonedMs limit = es;
      for (const Span& b : busy) {
        if (b.start >= me && b.start < es) limit = std::min(limit, b.start);
      }
      take = std::min(remaining, std::max(zero, limit - me));
      me += take;
    } else {
      take = std::min(remaining, me - ms);
      me -= take;
    }
    remaining -= take;
  };
  if (first_part == FirstPart::Morning) {
    morning_step();
    evening_step();
  } else {
    evening_step();
    morning_step();
  }

  std::vector<Slot> new_parts;
  const auto add_part = [&](ZonedMs start, ZonedMs end, std::string_view kind,
                            const std::optional<Slot>& own) {
    // A part shrunk to nothing is not rebuilt, and so disappears from the row.
    if (end <= start) return;
    Slot part = own ? *own : *template_slot;
    if (!own) part.id = unused_offline_part_id(slots, ds, kind, template_slot->row_id);
    part = place_slot(part, start, end - start);
    part.delta = kind;
    new_parts.push_back(std::move(part));
  };
  add_part(ms, me, kMorningPart, parts.morning);
  add_part(es, ee, kEveningPart, parts.evening);
  // The old parts leave the row by id, as their resized copies come in through `new_parts`.
  // `slots` is given away here, so the id lookups in `add_part` must be finished.
  return replan_around_offline(cal, holes, slots_except_ids(std::move(slots), part_ids), std::move(new_parts));
}

}  // namespace tidemarrow
