#pragma once
// Orders of plain values the calendar, the Offline code and the settings
// sort before they join neighbours, drop repeats or compare two lists item by
// item: pairs (spans, time-of-day windows, day-start histories), instants,
// dated windows, Offline summaries, holidays, holiday ranges and positions.
// Each key list covers the whole item, so equal items are equal in every
// field and the result depends only on the values.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/snapshot.hh"
#include "timeline/types/team_holidays.hh"

namespace tidemarrow {

// First, then second; all signed.
void sort_spans(std::vector<Span>& spans);
void sort_spans(std::vector<DayAnchor>& anchors);
void sort_spans(std::vector<std::pair<std::int64_t, std::int64_t>>& pairs);

void sort_times(std::vector<std::int64_t>& times);

// A working window laid out for one day: `day` is that day's midnight.
struct DatedWindow {
  ZonedMs start;
  ZonedMs end;
  ZonedMs day;
  bool operator==(const DatedWindow&) const = default;
};
// Start, then end, then day.
void sort_dated_windows(std::vector<DatedWindow>& windows);

// What tells two sets of Offline slots apart: id and span.
struct OfflineSummary {
  std::string id;
  ZonedMs start;
  ZonedMs end;
  bool operator==(const OfflineSummary&) const = default;
};
// The slot's id and span (with the one-quantum minimum).
OfflineSummary offline_summary_of(const Slot& slot);
// Id in byte order, then start, then end.
void sort_text_number_items(std::vector<OfflineSummary>& items);

// Any holiday record with a calendar `date` (ordered year, month, day) and a
// `name` text; kept generic so the calendar's own holiday type needs nothing
// from here.
template <class H>
concept HolidayRecord = requires(const H& h) {
  { h.date < h.date } -> std::convertible_to<bool>;
  { std::string_view(h.name) };
};
// Date, earlier first; then name in byte order.
template <HolidayRecord H>
void sort_holidays_by_date(std::vector<H>& holidays) {
  std::stable_sort(holidays.begin(), holidays.end(), [](const H& a, const H& b) {
    if (a.date < b.date) return true;
    if (b.date < a.date) return false;
    return std::string_view(a.name) < std::string_view(b.name);
  });
}

// Start month, start day, end month, end day; a range that wraps over the new
// year sorts by its start like any other.
void sort_holiday_ranges(std::vector<HolidayRange>& ranges);

// Largest first, so that removing list items one at a time in this order
// leaves the positions still to be removed valid.
void sort_positions_descending(std::vector<std::size_t>& positions);

}  // namespace tidemarrow
