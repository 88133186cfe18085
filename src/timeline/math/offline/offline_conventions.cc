/*
 * Builds the ids and blank slots for Offline pieces, filters slots by id, and turns a daily
 * template into dated spans. The id builders share one text form, and those that promise a unique
 * id pass it through the same suffix loop. The template expansion clips each day's windows to the
 * range, sorts them, and joins neighbours in one sweep.
 */
#include "timeline/math/offline/offline_conventions.hh"

#include <algorithm>
#include <tuple>

#include "timeline/math/orderings/orderings_calendar.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {

void sort_offline_windows(OfflineTemplate& windows) {
  std::stable_sort(windows.begin(), windows.end(), [](const OfflineWindow& a, const OfflineWindow& b) {
    return std::tie(a.offset_ms, a.length_ms) < std::tie(b.offset_ms, b.length_ms);
  });
}

std::string make_id_unique(std::string id, IdSet& used) {
  while (used.contains(id)) id += 'x';
  // Recording the result makes repeated calls with one set differ: "a" yields "a", then "ax", then
  // "axx".
  used.insert(id);
  return id;
}

std::string unique_offline_piece_id(std::string_view row_id, ZonedMs at, IdSet& used) {
  std::string id(kOfflineIdPrefix);
  id += row_id;
  id += '-';
  id += std::to_string(at.ms());
  return make_id_unique(std::move(id), used);
}

// The same row, day and kind give the same id each time; nothing here checks for a clash.
std::string offline_part_id(std::string_view row_id, ZonedMs day_start, std::string_view kind) {
  std::string id(kOfflineIdPrefix);
  id += row_id;
  id += '-';
  id += std::to_string(day_start.ms());
  id += '-';
  id += kind;
  return id;
}

std::string unused_offline_part_id(const std::vector<Slot>& row, ZonedMs day_start, std::string_view kind,
                                   std::string_view row_id) {
  // The set lives for this call only, so a second call returns the same id unless the first slot
  // has been added to `row`.
  IdSet used;
  for (const Slot& s : row) used.insert(s.id);
  return make_id_unique(offline_part_id(row_id, day_start, kind), used);
}

Slot fresh_offline_slot(const Slot& like, std::string id, std::string_view kind) {
  // Fields not overwritten below keep the values of `like`, its times included, so the caller has
  // to set the times of the new slot.
  Slot s = like;
  s.id = std::move(id);
  s.title = kOfflineTitle;
  s.status = SlotStatus::Blocked;
  s.description.clear();
  s.asana_gid.clear();
  s.deadline_at = Deadline();
  s.asana_path.clear();
  s.asana_due.clear();
  s.part_of.clear();
  s.delta = kind;
  s.locked = false;
  return s;
}

std::vector<Span> fixed_spans_except(const std::vector<Slot>& slots, const IdSet& ids) {
  std::vector<Span> spans;
  for (const Slot& s : slots) {
    if (s.is_fixed() && !is_listed(ids, s.id)) spans.push_back(slot_span(s));
  }
  return spans;
}

std::vector<Slot> slots_except_ids(std::vector<Slot> slots, const IdSet& ids) {
  std::erase_if(slots, [&](const Slot& s) { return is_listed(ids, s.id); });
  return slots;
}

std::vector<Span> expand_daily_windows(const OfflineTemplate& windows, ZonedMs from, ZonedMs to) {
  std::vector<DatedWindow> dated;
  // Starting a day early catches a window that passes midnight: one at 22h for 8h still covers the
  // first 6h of the next day.
  for (ZonedMs d = day_start_of(from) - kOneDay; d < to; d += kOneDay) {
    for (const OfflineWindow& w : windows) {
      const ZonedMs start = std::max(saturating_add(d, w.offset_ms), from);
      const ZonedMs end = std::min(saturating_add(saturating_add(d, w.offset_ms), w.length_ms), to);
      // Windows wholly outside the range come out empty or reversed after clipping and are dropped
      // here.
      if (start < end) dated.push_back(DatedWindow{start, end, d});
    }
  }
  sort_dated_windows(dated);
  std::vector<DatedWindow> joined;
  for (const DatedWindow& w : dated) {
    if (!joined.empty()) {
      DatedWindow& last = joined.back();
      // Overlapping windows join whatever their day, touching ones only across days. A window
      // ending at midnight joins the next day's window from 0h to 6h, but 12h to 13h and 13h to
      // 14h of one day stay two spans.
      if (w.start < last.end || (w.start == last.end && w.day != last.day)) {
        // A window nested in the previous one must not shorten it.
        last.end = std::max(last.end, w.end);
        // The joined span takes the newer day, so another window of that day which merely touches
        // its end stays apart.
        last.day = w.day;
        continue;
      }
    }
    joined.push_back(w);
  }
  std::vector<Span> spans;
  spans.reserve(joined.size());
  for (const DatedWindow& w : joined) spans.push_back(Span{w.start, w.end});
  return spans;
}

}  // namespace tidemarrow
