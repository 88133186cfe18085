#include "timeline/math/calendar/fitting.hh"

#include <algorithm>
#include <optional>

#include "timeline/math/calendar/calendar.hh"

namespace tidemarrow {
namespace {

// Rounds up to the next multiple of the quantum; a multiple stays.
ZonedMs ceil_to_quantum(ZonedMs t) {
  const std::int64_t rest = t.ms() % kQuantumMs;
  if (rest == 0) return t;
  return rest > 0 ? saturating_add(t, Duration(kQuantumMs - rest)) : t - Duration(rest);
}

bool window_is_off(const TeamCalendar& cal, std::string_view person_id, const DayWindow& w) {
  return is_day_off(cal, person_id, w.day);
}

// Lowers `end` to the first day-off window start after `from`'s window, so a
// piece never runs into a day off. Working days in between do not cut it.
ZonedMs stop_at_next_day_off(const TeamCalendar& cal, std::string_view person_id, ZonedMs first_next_start,
                             ZonedMs end) {
  ZonedMs m = first_next_start;
  for (int day = 0; day < kDayScanLimit && m < end; ++day) {
    const DayWindow w = day_window_ms(cal, person_id, m);
    if (window_is_off(cal, person_id, w)) return m;
    if (w.next_start <= m) break;
    m = w.next_start;
  }
  return end;
}

// The day-off test of first_free_start, which takes the US holiday choice
// from its caller instead of the calendar.
bool is_free_start_day_off(const TeamCalendar& cal, std::string_view person_id, ZonedMs day, UsHolidays us_holidays) {
  if (!cal.work_weekends() && is_weekend(day)) return true;
  if (us_holidays == UsHolidays::Skip && is_us_federal_holiday(day)) return true;
  return is_team_holiday_for(cal, person_id, day);
}

}  // namespace

SpanIndex::SpanIndex(std::vector<Span> spans) : spans_(std::move(spans)) {
  std::stable_sort(spans_.begin(), spans_.end(),
                   [](const Span& a, const Span& b) { return a.start < b.start; });
  reach_.reserve(spans_.size());
  for (const Span& s : spans_) reach_.push_back(reach_.empty() ? s.end : std::max(reach_.back(), s.end));
}

std::optional<ZonedMs> SpanIndex::covering_end(ZonedMs t) const {
  const auto after =
      std::upper_bound(spans_.begin(), spans_.end(), t, [](ZonedMs v, const Span& s) { return v < s.start; });
  if (after == spans_.begin()) return std::nullopt;
  const ZonedMs reach = reach_[static_cast<std::size_t>(after - spans_.begin()) - 1];
  if (reach > t) return reach;
  return std::nullopt;
}

std::optional<ZonedMs> SpanIndex::first_start_between(ZonedMs a, ZonedMs h) const {
  const auto after =
      std::upper_bound(spans_.begin(), spans_.end(), a, [](ZonedMs v, const Span& s) { return v < s.start; });
  if (after != spans_.end() && after->start < h) return after->start;
  return std::nullopt;
}

std::optional<ZonedMs> SpanIndex::latest_end_overlapping(ZonedMs a, ZonedMs h) const {
  const auto from_h =
      std::lower_bound(spans_.begin(), spans_.end(), h, [](const Span& s, ZonedMs v) { return s.start < v; });
  if (from_h == spans_.begin()) return std::nullopt;
  const ZonedMs reach = reach_[static_cast<std::size_t>(from_h - spans_.begin()) - 1];
  if (reach > a) return reach;
  return std::nullopt;
}

std::vector<Span> fit_in_working_time(const TeamCalendar& cal, std::string_view person_id, ZonedMs start,
                                      Duration length, const std::vector<Span>& cutting,
                                      const std::vector<Span>& skipped, DaysOff days_off) {
  return fit_in_indexed_working_time(cal, person_id, start, length, SpanIndex(cutting), SpanIndex(skipped),
                                     days_off);
}

std::vector<Span> fit_in_indexed_working_time(const TeamCalendar& cal, std::string_view person_id, ZonedMs start,
                                              Duration length_asked, const SpanIndex& cutting,
                                              const SpanIndex& skipped, DaysOff days_off) {
  std::vector<Span> pieces;
  Duration remaining = std::max(length_asked, kOneQuantum);
  ZonedMs a = start;
  const bool respect = days_off == DaysOff::Respect;

  for (int step = 0; step < kFitStepLimit && remaining > Duration(0); ++step) {
    DayWindow window{};
    if (respect) {
      window = day_window_ms(cal, person_id, a);
      if (window_is_off(cal, person_id, window)) {
        a = window.next_start;
        continue;
      }
    }

    // Inside cutting spans: go on after them. Jumping to the latest end of
    // the spans holding a reaches the same first free instant as walking
    // them one by one, in fewer steps.
    if (const auto past = cutting.covering_end(a)) {
      a = *past;
      continue;
    }

    ZonedMs h = saturating_add(a, remaining);
    if (const auto cut = cutting.first_start_between(a, h)) h = *cut;
    if (respect) h = stop_at_next_day_off(cal, person_id, window.next_start, h);

    if (const auto past = skipped.latest_end_overlapping(a, h)) {
      a = *past;
      continue;
    }

    // Every slot counts at least one quantum, so a cut piece shorter than
    // that, or a rest shorter than that, would overlap what follows it and
    // grow the task at the next layout. Only off-grid times produce them.
    Duration length = h - a;
    if (length < remaining) {
      if (remaining - length < kOneQuantum) length = remaining - kOneQuantum;
      if (length < kOneQuantum) {
        a = h;  // too small a gap to hold a quantum: pass it
        continue;
      }
    }
    pieces.push_back(Span{a, a + length});
    remaining -= length;
    a += length;
  }
  return pieces;
}

ZonedMs first_free_start(const TeamCalendar& cal, std::string_view person_id, const std::vector<Span>& occupied,
                         ZonedMs start, Duration length, UsHolidays us_holidays) {
  const ZonedMs asked = ceil_to_quantum(start);
  ZonedMs s = asked;
  bool respect_days_off = true;
  for (int round = 0; round < kFreeStartLimit; ++round) {
    const ZonedMs last = saturating_add(s, std::max(length, Duration(1))) - Duration(1);

    // Does [s, last] touch a day off? Walk the days it covers.
    std::optional<ZonedMs> off_at;
    ZonedMs c = s;
    for (int day = 0; respect_days_off && day < kDayScanLimit; ++day) {
      const DayWindow w = day_window_ms(cal, person_id, c);
      if (is_free_start_day_off(cal, person_id, w.day, us_holidays)) {
        off_at = c;
        break;
      }
      if (w.next_start > last || w.next_start <= c) break;
      c = w.next_start;
    }

    if (off_at) {
      ZonedMs p = day_window_ms(cal, person_id, *off_at).next_start;
      bool found_working_day = false;
      for (int day = 0; day < kDayScanLimit; ++day) {
        const DayWindow w = day_window_ms(cal, person_id, p);
        if (!is_free_start_day_off(cal, person_id, w.day, us_holidays)) {
          found_working_day = true;
          break;
        }
        p = w.next_start;
      }
      // Decades of days off in a row (every day a holiday): no later start
      // is any better, and searching on would take every round through the
      // same decades again. Only the row's own slots are then kept clear.
      if (!found_working_day) {
        respect_days_off = false;
        s = asked;
        continue;
      }
      s = ceil_to_quantum(p);
      continue;
    }

    const ZonedMs end = saturating_add(s, length);
    bool blocked = false;
    ZonedMs past = s;
    for (const Span& o : occupied) {
      if (o.end > s && o.start < end) {
        blocked = true;
        past = std::max(past, o.end);
      }
    }
    if (!blocked) return s;
    s = past;
  }
  return s;
}

std::string unique_piece_id(const Slot& slot, ZonedMs piece_start, IdSet& used) {
  const std::string base = slot.task_id() + "~" + std::to_string(piece_start.ms());
  std::string id = base;
  for (std::int64_t n = 1; used.contains(id); ++n) id = base + "-" + std::to_string(n);
  used.insert(id);
  return id;
}

}  // namespace tidemarrow
