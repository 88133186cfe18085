/*
 * Answers questions about a day's Offline time by clipping slots to a day window or matching their
 * edges, and converts between the app's clock and a person's own. Day windows are looked up for
 * the person the slots are assigned to. None of the queries changes the slots it is given.
 */
#include "timeline/math/offline/offline_spans.hh"

#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/orderings/orderings_calendar.hh"
#include "timeline/math/orderings/orderings_spans.hh"

namespace tidemarrow {

ZonedMs app_ms_to_person_ms(const TeamCalendar& cal, std::string_view person_id, ZonedMs app_ms) {
  const std::optional<Zone> own = cal.person_zone(person_id);
  if (!own) return app_ms;
  // Goes through UTC, as the two zones may change their offsets on different dates.
  return utc_ms_to_zone_ms(zone_ms_to_utc_ms(app_ms, cal.app_zone()), *own);
}

namespace {

std::vector<Span> sorted_offline_spans(const std::vector<Slot>& slots, Span window) {
  // Sorted so that the order of slots in a row can't make equal layouts look different.
  std::vector<Span> spans = collect_offline_spans_in_window(slots, window);
  sort_spans(spans);
  return spans;
}

}  // namespace

Status check_planning_edge(const TeamCalendar& cal, const std::vector<Slot>& before, const std::vector<Slot>& after,
                           ZonedMs now_ms, PlanningEdge applies, std::int64_t edge_minutes) {
  if (applies == PlanningEdge::Lifted) return {};
  // Either list may be empty when an edit adds the first slot or removes the last; with both empty
  // there is nothing to guard.
  const Slot* first = !before.empty() ? &before.front() : !after.empty() ? &after.front() : nullptr;
  if (first == nullptr) return {};
  const std::string& person = first->assignee_id;
  // Midnight and the minutes after it are counted on the person's clock and only then turned into
  // app time. With 840 minutes the edge is 14:00 for the person, which is 12:00 in the app zone if
  // they are two hours ahead.
  const ZonedMs local_midnight = day_start_of(app_ms_to_person_ms(cal, person, now_ms));
  const ZonedMs edge = person_ms_to_app_ms(cal, person, local_midnight + edge_minutes * kOneMinute);
  if (now_ms < edge) return {};
  const DayWindow today = day_window_ms(cal, person, now_ms);
  const Span window{today.start, today.next_start};
  if (sorted_offline_spans(before, window) == sorted_offline_spans(after, window)) return {};
  return make_error(std::string(kPlanningEdgeRefusal));
}

OfflineTemplate day_offline_windows(const TeamCalendar& cal, const std::vector<Slot>& slots, ZonedMs instant) {
  const ZonedMs window_end =
      slots.empty() ? instant + kOneDay : day_window_ms(cal, slots.front().assignee_id, instant).next_start;
  OfflineTemplate windows;
  for (const Span& clip : collect_offline_spans_in_window(slots, Span{instant, window_end})) {
    // For an instant of 06:00, Offline time from 22:00 to 06:00 the next day becomes a window 16
    // hours in and 8 hours long.
    windows.push_back(OfflineWindow{clip.start - instant, clip.length()});
  }
  sort_offline_windows(windows);
  return windows;
}

OfflineNeighbours offline_neighbours(const TeamCalendar& cal, const std::vector<Slot>& slots,
                                     std::string_view slot_id) {
  const Slot* self = nullptr;
  for (const Slot& s : slots) {
    if (s.id == slot_id && s.is_offline()) {
      self = &s;
      break;
    }
  }
  // An unknown id and a slot that isn't Offline both give no neighbours.
  if (self == nullptr) return {};
  const Span span = slot_span(*self);
  const ZonedMs day_start = day_window_ms(cal, self->assignee_id, span.start).start;
  OfflineNeighbours found;
  for (const Slot& s : slots) {
    if (!s.is_offline() || s.id == self->id) continue;
    const Span other = slot_span(s);
    // Days are compared by where slots start, so two slots that meet exactly at a day start are
    // not neighbours.
    if (day_window_ms(cal, s.assignee_id, other.start).start != day_start) continue;
    if (!found.previous && other.end == span.start) found.previous = s.id;
    if (!found.next && other.start == span.end) found.next = s.id;
  }
  return found;
}

}  // namespace tidemarrow
