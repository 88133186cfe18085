#include "ops/offline/eight_hour_check.hh"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "ops/offline/offline_check_memo.hh"
#include "ops/offline/offline_relayout_db.hh"
#include "store/offline_templates.hh"
#include "store/row_mapping.hh"
#include "store/row_owner.hh"
#include "store/save_slots.hh"
#include "store/schema/schema_indexes.hh"
#include "store/slot_queries.hh"
#include "store/sql/row_collect.hh"
#include "store/sql/transaction.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/offline/offline_relayout.hh"
#include "timeline/math/orderings/orderings_day_parts.hh"
#include "timeline/math/pass/overlap.hh"

namespace tidemarrow::db {
namespace {

constexpr Duration kPlainWanted = 16 * kOneHour;
// A re-lay and a mend settle a row in one round or two; the bound only
// keeps a row they would keep changing from holding the start up.
constexpr int kSettleRounds = 4;

// Read from the index of the Offline slots alone (schema_indexes).
Result<std::vector<std::string>> rows_with_offline_slots(Connection& conn) {
  return query_rows(conn, "SELECT DISTINCT row_id FROM slots WHERE " + std::string(kOfflineRowSlots), RowPolicy::Skip,
                    [](const Statement& row) { return row.text(0); });
}

// The wanted Offline time of the row's day at `day_ms`: the owner's window
// less eight hours; 16 hours for a row that belongs to nobody.
Duration wanted_offline_ms(const TeamCalendar& cal, const std::optional<std::string>& owner, ZonedMs day_ms) {
  if (!owner) return kPlainWanted;
  const DayWindow window = day_window_ms(cal, *owner, day_ms);
  return window.next_start - window.start - kWorkingDay;
}

// One Offline slot as the check reads it: where it lies and whose day it
// is counted in.
struct OfflinePlace {
  ZonedMs start;
  ZonedMs end;
  std::string_view person;
};

OfflinePlace place_of(const Slot& s) { return {s.start_at, slot_span_end(s), s.assignee_id}; }

// The Offline spans of a row by start, so that the total of one day looks
// only at the spans that can reach into it rather than at the whole row.
class OfflineSpans {
 public:
  explicit OfflineSpans(const std::vector<OfflinePlace>& places) {
    for (const OfflinePlace& p : places) {
      std::int64_t length = 0;
      if (__builtin_sub_overflow(p.end.ms(), p.start.ms(), &length)) length = std::numeric_limits<std::int64_t>::max();
      longest_ = std::max(longest_, Duration(length));
      spans_.push_back(Span{p.start, p.end});
    }
    std::sort(spans_.begin(), spans_.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  }

  // As offline_total_in over the same slots.
  Duration total_in(ZonedMs day_start_ms, ZonedMs next_start_ms) const {
    // A span that starts a longest span's length or more before the day ends
    // before it does.
    std::int64_t earliest = 0;
    if (__builtin_sub_overflow(day_start_ms.ms(), longest_.ms(), &earliest)) {
      earliest = std::numeric_limits<std::int64_t>::min();
    }
    auto it = std::lower_bound(spans_.begin(), spans_.end(), ZonedMs(earliest),
                               [](const Span& span, ZonedMs at) { return span.start < at; });
    Duration total;
    for (; it != spans_.end() && it->start < next_start_ms; ++it) {
      const ZonedMs from = std::max(it->start, day_start_ms);
      const ZonedMs to = std::min(it->end, next_start_ms);
      if (to > from) total += to - from;
    }
    return total;
  }

 private:
  struct Span {
    ZonedMs start;
    ZonedMs end;
  };
  std::vector<Span> spans_;
  Duration longest_;
};

std::vector<OfflinePlace> offline_places(const std::vector<Slot>& slots) {
  std::vector<OfflinePlace> places;
  for (const Slot& s : slots) {
    if (s.is_offline()) places.push_back(place_of(s));
  }
  return places;
}

std::vector<ZonedMs> offline_days_from(const TeamCalendar& cal, const std::vector<OfflinePlace>& places,
                                       ZonedMs from) {
  std::vector<ZonedMs> days;
  for (const OfflinePlace& p : places) {
    const ZonedMs day = day_window_ms(cal, p.person, p.start).start;
    if (day >= from) days.push_back(day);
  }
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  return days;
}

// What the check needs of a stored row, read without making records of its
// slots: its person (the first slot's) and where its Offline slots lie.
Result<StoredRowOffline> stored_row_offline(Connection& conn, std::string_view row_id) {
  StoredRowOffline row;
  TRY(visit_slots_of_row(conn, row_id, [&](const SlotRowView& s) { row.add(s); }));
  return row;
}

// The places point into the row's people: `row` outlives them.
std::vector<OfflinePlace> places_of(const StoredRowOffline& row) {
  std::vector<OfflinePlace> places;
  places.reserve(row.places.size());
  for (const StoredRowOffline::Place& p : row.places) places.push_back({p.start, p.end, row.people[p.person]});
  return places;
}

struct DayCheck {
  const TeamCalendar& cal;
  std::string_view person;
  const std::optional<std::string>& owner;
};

// The first day from `from` on whose Offline time is not the wanted one.
std::optional<ZonedMs> first_day_off_target(const DayCheck& check, const std::vector<OfflinePlace>& places,
                                            const OfflineSpans& spans, ZonedMs from) {
  for (const ZonedMs day : offline_days_from(check.cal, places, from)) {
    const DayWindow window = day_window_ms(check.cal, check.person, day);
    if (is_day_off(check.cal, check.person, window.day)) continue;
    if (spans.total_in(day, window.next_start) != wanted_offline_ms(check.cal, check.owner, day)) return day;
  }
  return std::nullopt;
}

// Mends each working day of `slots` from `from` on whose Offline time is
// not the wanted one; whether any was. The days are those of the row as
// given; each mended day changes the row, and the days after it are
// measured in the row as it now is.
bool mend_days(Connection& conn, const DayCheck& check, std::vector<Slot>& slots, ZonedMs from) {
  const std::vector<ZonedMs> days = offline_days_from(check.cal, offline_places(slots), from);
  std::optional<OfflineSpans> spans(std::in_place, offline_places(slots));
  bool changed = false;
  for (const ZonedMs day : days) {
    const DayWindow window = day_window_ms(check.cal, check.person, day);
    if (is_day_off(check.cal, check.person, window.day)) continue;
    const Duration wanted = wanted_offline_ms(check.cal, check.owner, day);
    if (spans->total_in(day, window.next_start) == wanted) continue;
    slots = relay_row_offline(check.cal, conn.open_holes(), std::move(slots), day, wanted, FirstPart::Evening);
    spans.emplace(offline_places(slots));
    changed = true;
  }
  return changed;
}

// What the day-start re-lay of a row works by besides its slots.
struct DayStartRelay {
  OfflineTemplate windows;
  ZonedMs from;  // the start of the working day it re-lays from
};

// The row as a save of `slots` stores it and a read gives it back: the
// save's checks passed, the Offline parts labelled, in the row's order.
Result<std::vector<Slot>> as_saved(const TeamCalendar& cal, const std::vector<Slot>& slots) {
  TRY(check_slot_ends(slots));
  std::vector<Slot> listed = label_day_parts(cal, slots);
  TRY(check_no_overlap(listed));
  std::stable_sort(listed.begin(), listed.end(),
                   [](const Slot& a, const Slot& b) { return a.sort_order < b.sort_order; });
  return listed;
}

// What each check would find of a settled row.
struct SettledRow {
  bool for_day_start = false;    // the re-lay leaves it as it is
  bool for_eight_hours = false;  // and every day holds the wanted time
};

// A mend that shrinks a day's evening (or morning) part away leaves the
// day ending (or starting) without Offline time. The day-start re-lay of
// the next start completes that day from the row's template, and the mend
// after it takes the time off again: each start would write the row anew.
// So the two run here on the mended row (as saved), as the next starts
// would run them, until the re-lay leaves it as it is; the row is then
// saved once, and the start after this one finds it in order and writes
// nothing. A round whose save would be refused is left out, and the row
// stays as the round before left it.
SettledRow settle_mended_row(Connection& conn, const DayCheck& check, ZonedMs from, const DayStartRelay& relay,
                             std::vector<Slot>& row) {
  for (int round = 0; round < kSettleRounds; ++round) {
    std::optional<std::vector<Slot>> rebuilt = relaid_row(check.cal, row, relay.from, relay.windows);
    if (!rebuilt) {
      const std::vector<OfflinePlace> places = offline_places(row);
      return SettledRow{true, !first_day_off_target(check, places, OfflineSpans(places), from)};
    }
    Result<std::vector<Slot>> relaid = as_saved(check.cal, *rebuilt);
    if (!relaid.ok()) return SettledRow{};
    std::vector<Slot> next = std::move(relaid).value();
    if (mend_days(conn, check, next, from)) {
      Result<std::vector<Slot>> mended = as_saved(check.cal, next);
      if (!mended.ok()) return SettledRow{};
      next = std::move(mended).value();
    }
    row = std::move(next);
  }
  return SettledRow{};
}

}  // namespace

Duration offline_total_in(const std::vector<Slot>& slots, ZonedMs day_start_ms, ZonedMs next_start_ms) {
  Duration total;
  for (const Slot& s : slots) {
    if (!s.is_offline()) continue;
    const ZonedMs from = std::max(s.start_at, day_start_ms);
    const ZonedMs to = std::min(slot_span_end(s), next_start_ms);
    if (to > from) total += to - from;
  }
  return total;
}

bool eight_hours_hold(const TeamCalendar& cal, const StoredRowOffline& row, const std::optional<std::string>& owner,
                      ZonedMs from_ms) {
  if (row.empty) return true;
  const DayCheck check{cal, row.person, owner};
  const std::vector<OfflinePlace> places = places_of(row);
  return !first_day_off_target(check, places, OfflineSpans(places), from_ms);
}

Result<std::optional<std::vector<Slot>>> eight_hour_mended_row(Connection& conn, std::string_view row_id,
                                                               const std::vector<Slot>& slots, ZonedMs now_ms) {
  using Mended = std::optional<std::vector<Slot>>;
  StoredRowOffline stored;
  for (const Slot& s : slots) stored.add(s);
  if (stored.empty) return Mended();
  const ZonedMs from = std::min(day_start_of(now_ms), day_window_ms(conn.calendar(), stored.person, now_ms).start);
  TRY_ASSIGN(const std::optional<std::string> owner, owner_of_row(conn, row_id));
  const DayCheck check{conn.calendar(), stored.person, owner};
  const std::vector<OfflinePlace> places = places_of(stored);
  if (!first_day_off_target(check, places, OfflineSpans(places), from)) return Mended();

  std::vector<Slot> mended = slots;
  if (!mend_days(conn, check, mended, from)) return Mended();
  TRY_ASSIGN(OfflineTemplate windows, delta_template_or_default(conn, row_id));
  const DayStartRelay relay{std::move(windows), day_window_ms(conn.calendar(), stored.person, now_ms).start};
  TRY_ASSIGN(std::vector<Slot> row, as_saved(conn.calendar(), mended));
  settle_mended_row(conn, check, from, relay, row);
  return Mended(std::move(row));
}

Status check_eight_hour_days(Connection& conn, ZonedMs now_ms) { return check_eight_hour_days(conn, now_ms, nullptr); }

Status check_eight_hour_days(Connection& conn, ZonedMs now_ms, StartChecks* start) {
  TRY_ASSIGN(const auto row_ids, rows_with_offline_slots(conn));
  const ZonedMs today = day_start_of(now_ms);
  const auto from_for = [&](std::string_view person) {
    return std::min(today, day_window_ms(conn.calendar(), person, now_ms).start);
  };

  for (const std::string& row_id : row_ids) {
    RowCheckMemo memo;
    std::optional<std::optional<std::string>> owner_read;
    if (start != nullptr) {
      // The memo before the slots, as the day-start check reads them.
      memo = start->read_memo(conn, row_id);
      if (!memo.eight_hours_person.empty()) {
        TRY_ASSIGN(owner_read, owner_of_row(conn, row_id));
        const std::string inputs =
            eight_hour_check_inputs(start->calendar(conn), from_for(memo.eight_hours_person), *owner_read);
        if (start->memos(conn).found_in_order(memo, StartCheck::EightHours, inputs)) continue;
      }
    }
    // Most rows hold eight hours on every day: those are read as they are
    // stored (or taken as the day-start check just read them) and left;
    // only a row with a day to mend is read into records.
    const StoredRowOffline* stored = start != nullptr ? start->seen().find(start->memos(conn), memo) : nullptr;
    StoredRowOffline read;
    if (stored == nullptr) {
      TRY_ASSIGN(read, stored_row_offline(conn, row_id));
      stored = &read;
    }
    if (stored->empty) continue;
    const ZonedMs from = from_for(stored->person);
    if (!owner_read) {
      TRY_ASSIGN(owner_read, owner_of_row(conn, row_id));
    }
    const std::optional<std::string>& owner = *owner_read;
    const DayCheck check{conn.calendar(), stored->person, owner};
    const std::vector<OfflinePlace> places = places_of(*stored);
    if (!first_day_off_target(check, places, OfflineSpans(places), from)) {
      if (start != nullptr) {
        start->memos(conn).remember(memo, StartCheck::EightHours,
                                    eight_hour_check_inputs(start->calendar(conn), from, owner), stored->person);
      }
      continue;
    }

    // Read inside the transaction that stores the mended row, so that the
    // save knows what the row holds.
    TRY_ASSIGN(Transaction tx, Transaction::begin_or_nest(conn));
    TRY_ASSIGN(RowRead mended, read_row(conn, row_id));
    std::vector<Slot> slots = std::move(mended.slots);
    if (!mend_days(conn, check, slots, from)) continue;

    TRY_ASSIGN(OfflineTemplate windows, delta_template_or_default(conn, row_id));
    const DayStartRelay relay{std::move(windows), day_window_ms(conn.calendar(), stored->person, now_ms).start};
    // A mended row the save refuses is refused as before, unsettled.
    TRY_ASSIGN(std::vector<Slot> row, as_saved(conn.calendar(), slots));
    const SettledRow settled = settle_mended_row(conn, check, from, relay, row);
    TRY(save_slots(conn, row_id, row, mended.as_stored));
    TRY(commit_transaction(tx));
    if (start != nullptr) {
      // A row found in order as it stands now is remembered at the mark
      // read after its last write, with the inputs each check works by at
      // this start: the next start passes over it as it would had the
      // check found it so.
      const RowCheckMemo now = settled.for_day_start ? start->read_memo(conn, row_id) : memo;
      if (settled.for_day_start) {
        start->memos(conn).remember(now, StartCheck::DayStart,
                                    day_start_check_inputs(start->calendar(conn), relay.from, relay.windows));
      }
      // Otherwise, a day the mend cannot bring to eight hours is mended
      // again at the next start, to the same row. Remembered with the mark
      // read before the save, the row is passed over while that mark
      // stands: only a save that wrote nothing leaves it, and then the same
      // inputs mend the same stored row to itself again.
      start->memos(conn).remember(settled.for_eight_hours ? now : memo, StartCheck::EightHours,
                                  eight_hour_check_inputs(start->calendar(conn), from, owner), stored->person);
    }
  }
  if (start != nullptr) TRY(start->memos(conn).store_remembered(conn));
  return {};
}

}  // namespace tidemarrow::db
