/*
 * Splits one working day's Offline slots into parts and shifts time between two of them.
 * day_offline_parts sorts the slots, the reference helpers turn a part into an optional slot plus
 * an anchor, and relay_day_parts clamps the shift, lays both parts anew and runs the scheduling
 * pass. lay_day_offline works out the shift from the moment work began. What one part gains the
 * other loses, so their joint length stays the same.
 */
#include "timeline/math/offline/offline_day_parts.hh"

#include <algorithm>
#include <string>

#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/offline/offline_conventions.hh"
#include "timeline/math/offline/offline_relay_after.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/pass/scheduling_pass.hh"

namespace tidemarrow {

namespace {

// The first slot's assignee decides the day window for the whole row. An empty row names nobody to
// ask the calendar about, so the day is taken as kOneDay long.
ZonedMs next_day_start(const TeamCalendar& cal, const std::vector<Slot>& slots, ZonedMs day_start) {
  if (slots.empty()) return day_start + kOneDay;
  return day_window_ms(cal, slots.front().assignee_id, day_start).next_start;
}

Duration ref_length(const DayPartRef& ref) { return ref.slot ? slot_length(*ref.slot) : Duration(); }

std::string_view kind_name(DayPartKind kind) {
  switch (kind) {
    case DayPartKind::Morning: return kMorningPart;
    case DayPartKind::Middle: return kLunchPart;
    case DayPartKind::Evening: return kEveningPart;
  }
  return kLunchPart;
}

// The free time next to a part on the side it grows towards.
Duration free_room(const DayPartRef& p, const std::vector<Span>& busy, ZonedMs day_start, ZonedMs next_start) {
  const Duration length = ref_length(p);
  if (!p.end_anchored) {
    const ZonedMs d = p.anchor + length;
    std::optional<ZonedMs> e;
    std::optional<ZonedMs> f;
    for (const Span& b : busy) {
      if (b.start >= d) e = e ? std::min(*e, b.start) : b.start;
      // A span straddling the part's end starts before it, which makes the difference below
      // negative and the room zero: with the part ending at 10:00 and a span from 9:30 to 11:00,
      // the result is max(0, -30 min).
      if (b.start < d && b.end > d) f = f ? std::min(*f, b.start) : b.start;
    }
    const ZonedMs e_val = e.value_or(next_start);
    return std::max(Duration(0), std::min(e_val, f.value_or(e_val)) - d);
  }
  // The mirror case: the part ends at its anchor and grows earlier, so the room runs back from its
  // start to the latest busy end, or to day_start.
  const ZonedMs b0 = p.anchor - length;
  std::optional<ZonedMs> e;
  std::optional<ZonedMs> f;
  for (const Span& b : busy) {
    if (b.end > day_start && b.end <= b0) e = e ? std::max(*e, b.end) : b.end;
    if (b.start < b0 && b.end > b0) f = f ? std::max(*f, b.end) : b.end;
  }
  const ZonedMs e_val = e.value_or(day_start);
  return std::max(Duration(0), b0 - std::max(e_val, f.value_or(e_val)));
}

// Negating before and after the floor division gives a ceiling: on a 15-minute grid 10:07 becomes
// 10:15, while 10:15 stays.
ZonedMs round_up_to_quantum(ZonedMs t) { return ZonedMs(-floor_div(-t.ms(), kQuantumMs) * kQuantumMs); }

}  // namespace

DayParts day_offline_parts(const TeamCalendar& cal, const std::vector<Slot>& slots, ZonedMs day_start_ms) {
  DayParts parts;
  parts.next_start = next_day_start(cal, slots, day_start_ms);
  for (const Slot& s : slots) {
    if (!s.is_offline()) continue;
    const Span span = slot_span(s);
    const DayWindow window = day_window_ms(cal, s.assignee_id, span.start);
    if (window.start != day_start_ms) continue;
    // The start is tested first, so a slot filling the whole day window becomes the morning part
    // and not the evening one.
    if (span.start == window.start && !parts.morning) {
      parts.morning = s;
    } else if (span.start != window.start && span.end == window.next_start && !parts.evening) {
      parts.evening = s;
    } else {
      parts.middle.push_back(s);
    }
  }
  sort_slots_by_start(parts.middle);
  return parts;
}

DayPartRef morning_part_reference(const DayParts& parts, ZonedMs day_start_ms) {
  return DayPartRef{parts.morning, day_start_ms, DayPartKind::Morning, false};
}

DayPartRef evening_part_reference(const DayParts& parts) {
  return DayPartRef{parts.evening, parts.next_start, DayPartKind::Evening, true};
}

DayPartRef middle_part_reference(const Slot& part) {
  return DayPartRef{part, part.start_at, DayPartKind::Middle, false};
}

std::vector<Slot> relay_day_parts(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots,
                                  ZonedMs day_start_ms, const DayPartRef& target, const DayPartRef& partner,
                                  Duration change_ms, const Slot& template_slot, RelayAfterShrink relay_after_shrink,
                                  ZonedMs now_ms) {
  const Duration len_a = ref_length(target);
  const Duration len_b = ref_length(partner);
  // Neither part can give more than it has: with 8 h in the target and 6 h in the partner, +7 h
  // becomes +6 h and -9 h becomes -8 h. If both parts are missing, the change is zero and the row
  // comes back as it was.
  Duration change = std::max(std::min(change_ms, len_b), -len_a);

  const ZonedMs next_start = next_day_start(cal, slots, day_start_ms);
  IdSet part_ids;
  if (target.slot) part_ids.insert(target.slot->id);
  if (partner.slot) part_ids.insert(partner.slot->id);
  const std::vector<Span> busy = fixed_spans_except(slots, part_ids);
  if (change > Duration(0)) change = std::min(change, free_room(target, busy, day_start_ms, next_start));
  // Only the growing part needs room, and on a negative change that is the partner.
  if (change < Duration(0)) change = std::max(change, -free_room(partner, busy, day_start_ms, next_start));
  if (change == Duration(0)) return slots;

  std::vector<Slot> laid = slots_except_ids(slots, part_ids);
  const auto lay_part = [&](const DayPartRef& ref, Duration length) {
    // Both old parts are already out of `laid`, so returning here is what makes an emptied part
    // disappear.
    if (length <= Duration(0)) return;
    Slot part = ref.slot ? *ref.slot
                         : fresh_offline_slot(template_slot,
                                              unused_offline_part_id(slots, day_start_ms, kind_name(ref.kind),
                                                                     template_slot.row_id),
                                              kind_name(ref.kind));
    laid.push_back(place_slot(part, ref.end_anchored ? ref.anchor - length : ref.anchor, length));
  };
  lay_part(target, len_a + change);
  lay_part(partner, len_b - change);

  const ZonedMs old_end = target.anchor + len_a;
  // Work can only follow an end that moves, so this needs a target anchored at its start, and one
  // whose old end still lies ahead of now_ms.
  if (relay_after_shrink == RelayAfterShrink::Yes && !target.end_anchored && change < Duration(0) && now_ms < old_end) {
    ZonedMs limit = next_start;
    for (const Slot& s : slots) {
      const ZonedMs start = s.start_at;
      if (s.is_fixed() && !s.is_offline() && start >= old_end) limit = std::min(limit, start);
    }
    std::vector<Slot> moved;
    for (const Slot& s : slots) {
      const ZonedMs start = s.start_at;
      if (is_movable(s) && start >= old_end && start < limit) moved.push_back(s);
    }
    sort_slots_by_start_then_order(moved);
    if (!moved.empty()) {
      IdSet moved_ids;
      for (const Slot& s : moved) moved_ids.insert(s.id);
      laid = slots_except_ids(std::move(laid), moved_ids);
      // The freed time may lie partly in the past: if a part ending at 10:00 shrinks by 2 h at
      // 8:20, work is laid from 8:30 rather than from 8:00.
      const ZonedMs cursor = std::max(old_end + change, round_up_to_quantum(now_ms));
      laid = relay_after_offline_change(cal, slots, std::move(laid), std::move(moved), cursor, old_end);
    }
  }

  sort_slots_by_start_then_order(laid);
  return set_offline_kinds(cal, schedule_rows(cal, holes, std::move(laid), {}));
}

std::vector<Slot> lay_day_offline(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots,
                                  ZonedMs day_start_ms, ZonedMs moment_ms) {
  const DayParts parts = day_offline_parts(cal, slots, day_start_ms);
  const Slot* template_slot = parts.morning   ? &*parts.morning
                              : parts.evening ? &*parts.evening
                              : !parts.middle.empty() ? &parts.middle.front()
                                                      : nullptr;
  if (template_slot == nullptr) return slots;
  const Slot template_copy = *template_slot;
  const Duration morning_length = parts.morning ? slot_length(*parts.morning) : Duration();
  // With the day starting at 0:00, an 8 h morning and work begun at 9:30, the change is +1 h 30
  // min, to be taken from the evening. A moment before the day start counts as the day start,
  // which asks for an empty morning.
  const Duration change = std::max(moment_ms - day_start_ms, Duration(0)) - morning_length;
  return relay_day_parts(cal, holes, std::move(slots), day_start_ms, morning_part_reference(parts, day_start_ms),
                         evening_part_reference(parts), change, template_copy, RelayAfterShrink::No, ZonedMs());
}

}  // namespace tidemarrow
