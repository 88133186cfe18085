/*
 * Goes row by row through the slots, compares each listed working day's Offline total with the
 * wanted one and re-lays the days that differ. A row is worked on in memory, its slots replaced
 * after each re-laid day, and stored once at the end if a day changed. OfflineSpans is an index
 * over those slots that speeds up the totals and has to be rebuilt whenever they are replaced.
 */
#include "timeline/db/eight_hour_check.hh"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "timeline/db/row_collect.hh"
#include "timeline/db/row_owner.hh"
#include "timeline/db/save_slots.hh"
#include "timeline/db/slot_queries.hh"
#include "timeline/db/transaction.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/offline/offline_relayout.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

// Sixteen hours, what a 24-hour day leaves beside kWorkingDayMs; a change to that constant needs
// this one changed too.
constexpr std::int64_t kPlainWantedMs = 57'600'000;

// The ids are gathered into a list before the first row is saved, so the loop over them does not
// depend on what it writes to slots.
Result<std::vector<std::string>> rows_with_offline_slots(Connection& conn) {
  return query_rows(conn, "SELECT DISTINCT row_id FROM slots WHERE delta != '' AND row_id != ''", RowPolicy::Skip,
                    [](const Statement& row) { return row.text(0); });
}

// The wanted Offline time of the row's day at `day_ms`: the owner's window
// less eight hours; 16 hours for a row that belongs to nobody.
std::int64_t wanted_offline_ms(const TeamCalendar& cal, const std::optional<std::string>& owner, std::int64_t day_ms) {
  if (!owner) return kPlainWantedMs;
  const DayWindow window = day_window_ms(cal, *owner, day_ms);
  // A 24-hour window gives 86,400,000 - 28,800,000 = 57,600,000 ms; a 23-hour one, as when clocks
  // go forward, gives 54,000,000.
  return window.next_start - window.start - kWorkingDayMs;
}

// The Offline spans of a row by start, so that the total of one day looks
// only at the spans that can reach into it rather than at the whole row.
class OfflineSpans {
 public:
  explicit OfflineSpans(const std::vector<Slot>& slots) {
    for (const Slot& s : slots) {
      if (!s.is_offline()) continue;
      const Span span{slot_start_ms(s), slot_span_end_ms(s)};
      std::int64_t length = 0;
      // A length too large for the type is held at the maximum. That can only widen the search in
      // total_in, never hide a span from it.
      if (__builtin_sub_overflow(span.end, span.start, &length)) length = std::numeric_limits<std::int64_t>::max();
      longest_ = std::max(longest_, length);
      spans_.push_back(span);
    }
    std::sort(spans_.begin(), spans_.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  }

  // As offline_total_in over the same slots.
  std::int64_t total_in(std::int64_t day_start_ms, std::int64_t next_start_ms) const {
    // A span that starts a longest span's length or more before the day ends
    // before it does.
    std::int64_t earliest = 0;
    if (__builtin_sub_overflow(day_start_ms, longest_, &earliest)) earliest = std::numeric_limits<std::int64_t>::min();
    // With a longest span of 10 hours and a day starting at hour 24, the search begins at spans
    // starting at hour 14; one starting at hour 13 is over by hour 23.
    auto it = std::lower_bound(spans_.begin(), spans_.end(), earliest,
                               [](const Span& span, std::int64_t at) { return span.start < at; });
    std::int64_t total = 0;
    for (; it != spans_.end() && it->start < next_start_ms; ++it) {
      const std::int64_t from = std::max(it->start, day_start_ms);
      const std::int64_t to = std::min(it->end, next_start_ms);
      // Only the part inside the day counts: a span from hour 20 to 30 adds 6 to the day from 24
      // to 48. Overlapping spans are each counted in full.
      if (to > from) total += to - from;
    }
    return total;
  }

 private:
  struct Span {
    std::int64_t start;
    std::int64_t end;
  };
  // Sorted by start once the constructor is done; the binary search in total_in relies on it.
  std::vector<Span> spans_;
  std::int64_t longest_ = 0;
};

// The starts of the days, from `from` on, in which an Offline slot begins, each once and
// ascending. The day is that of the slot's own person, and a slot running past its end does not
// add the next day.
std::vector<std::int64_t> offline_days_from(const TeamCalendar& cal, const std::vector<Slot>& slots,
                                            std::int64_t from) {
  std::vector<std::int64_t> days;
  for (const Slot& s : slots) {
    if (!s.is_offline()) continue;
    const std::int64_t day = day_window_ms(cal, s.assignee_id, slot_start_ms(s)).start;
    if (day >= from) days.push_back(day);
  }
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  return days;
}

}  // namespace

// Walks every slot and needs no order. OfflineSpans::total_in must give the same sum, so a change
// to the clipping belongs in both.
std::int64_t offline_total_in(const std::vector<Slot>& slots, std::int64_t day_start_ms, std::int64_t next_start_ms) {
  std::int64_t total = 0;
  for (const Slot& s : slots) {
    if (!s.is_offline()) continue;
    const std::int64_t from = std::max(slot_start_ms(s), day_start_ms);
    const std::int64_t to = std::min(slot_span_end_ms(s), next_start_ms);
    if (to > from) total += to - from;
  }
  return total;
}

Status check_eight_hour_days(Connection& conn, std::int64_t now_ms) {
  TRY_ASSIGN(const auto row_ids, rows_with_offline_slots(conn));
  const std::int64_t today = day_start_of(now_ms);

  for (const std::string& row_id : row_ids) {
    TRY_ASSIGN(std::vector<Slot> slots, slots_of_row(conn, row_id));
    if (slots.empty()) continue;
    const std::string person = slots.front().assignee_id;
    // The person's day may begin before the day start taken from now_ms alone; the earlier of the
    // two keeps the person's current day in the check.
    const std::int64_t from = std::min(today, day_window_ms(conn.calendar(), person, now_ms).start);

    TRY_ASSIGN(const std::optional<std::string> owner, owner_of_row(conn, row_id));
    std::optional<OfflineSpans> spans(std::in_place, slots);
    bool changed = false;
    // The list of days is made once from the slots as read, so replacing `slots` inside the loop
    // does not disturb it.
    for (const std::int64_t day : offline_days_from(conn.calendar(), slots, from)) {
      const DayWindow window = day_window_ms(conn.calendar(), person, day);
      if (is_day_off(conn.calendar(), person, window.day)) continue;
      const std::int64_t wanted = wanted_offline_ms(conn.calendar(), owner, day);
      if (spans->total_in(day, window.next_start) == wanted) continue;
      slots = relay_row_offline(conn.calendar(), conn.open_holes(), std::move(slots), day, wanted, FirstPart::Evening);
      // The index holds copies of the old times; later days must be totalled from the slots as
      // just re-laid.
      spans.emplace(slots);
      changed = true;
    }
    if (!changed) continue;

    TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
    TRY(save_slots(conn, row_id, slots));
    TRY(commit_transaction(tx));
  }
  return {};
}

}  // namespace tidemarrow::db
