#include "timeline/math/orderings/orderings_calendar.hh"

#include <string_view>
#include <tuple>

#include "timeline/math/orderings/orderings_sort.hh"

namespace tidemarrow {

using orderings_detail::stable_sort_by_key;

void sort_spans(std::vector<Span>& spans) {
  stable_sort_by_key(spans, [](const Span& s) { return std::pair(s.start, s.end); });
}

void sort_spans(std::vector<DayAnchor>& anchors) {
  stable_sort_by_key(anchors, [](const DayAnchor& a) { return std::pair(a.from_ms, a.offset_ms); });
}

void sort_spans(std::vector<std::pair<std::int64_t, std::int64_t>>& pairs) {
  std::stable_sort(pairs.begin(), pairs.end());
}

void sort_times(std::vector<std::int64_t>& times) { std::stable_sort(times.begin(), times.end()); }

void sort_dated_windows(std::vector<DatedWindow>& windows) {
  stable_sort_by_key(windows, [](const DatedWindow& w) { return std::tuple(w.start, w.end, w.day); });
}

OfflineSummary offline_summary_of(const Slot& slot) {
  const Span span = slot_span(slot);
  return OfflineSummary{slot.id, span.start, span.end};
}

void sort_text_number_items(std::vector<OfflineSummary>& items) {
  stable_sort_by_key(items, [](const OfflineSummary& o) {
    return std::tuple(std::string_view(o.id), o.start, o.end);
  });
}

void sort_holiday_ranges(std::vector<HolidayRange>& ranges) {
  stable_sort_by_key(ranges, [](const HolidayRange& r) {
    return std::tuple(r.from_month, r.from_day, r.to_month, r.to_day);
  });
}

void sort_positions_descending(std::vector<std::size_t>& positions) {
  std::sort(positions.begin(), positions.end(), std::greater<>());
}

}  // namespace tidemarrow
