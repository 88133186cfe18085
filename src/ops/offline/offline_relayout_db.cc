/*
 * Re-lays stored rows in two ways, both of which read a row, work out its new content and save it
 * with the as-stored state of that same read. relay_rows rebuilds the Offline slots a row already
 * has, for the plain run and for the run at start, which adds a StartChecks so that rows can be
 * passed over and remembered. relay_offline_first_rows adds new days: first_row_days picks them
 * and with_first_row_days fits them into the row. Those two and relaid_row save no row themselves,
 * so they also serve a caller that holds the row in memory.
 */
#include "ops/offline/offline_relayout_db.hh"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "ops/offline/offline_check_memo.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/offline_templates.hh"
#include "store/row_readers.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "store/sql/transaction.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/offline/offline_merge.hh"
#include "timeline/math/offline/offline_recut.hh"
#include "timeline/math/orderings/orderings_feed.hh"

namespace tidemarrow::db {
namespace {

constexpr Duration kFirstRowsDays = 8 * kOneDay;

std::vector<SlotBrief> sorted_briefs(const std::vector<Slot>& slots) {
  std::vector<SlotBrief> briefs;
  briefs.reserve(slots.size());
  for (const Slot& s : slots) briefs.push_back({s.id, s.start_at, s.duration_ms, s.delta});
  sort_slot_briefs(briefs);
  return briefs;
}

// Looks at the same four fields that sorted_briefs copies, so a difference in another field, such
// as the status, does not count as a change. Keep the two in step, or the quick comparison in
// rebuilds_row could accept rows that the sorted one tells apart.
bool same_brief(const Slot& a, const Slot& b) {
  return a.id == b.id && a.start_at == b.start_at && a.duration_ms == b.duration_ms && a.delta == b.delta;
}

// Whether storing `rebuilt` over `stored` changes the row. A re-lay that
// moves nothing hands the row back in the order it came, so the lists are
// first compared place by place; equal there, they are equal sorted too,
// and neither is copied or sorted.
bool rebuilds_row(const std::vector<Slot>& stored, const std::vector<Slot>& rebuilt) {
  if (stored.size() == rebuilt.size() && std::equal(stored.begin(), stored.end(), rebuilt.begin(), same_brief)) {
    return false;
  }
  return sorted_briefs(stored) != sorted_briefs(rebuilt);
}

bool day_is_off_for_first_rows(const TeamCalendar& cal, std::string_view person_id, ZonedMs day,
                               bool skip_holidays) {
  if (!cal.work_weekends() && is_weekend(day)) return true;
  if (skip_holidays && is_us_federal_holiday(day)) return true;
  return is_team_holiday_for(cal, person_id, day);
}

Status relay_rows(Connection& conn, std::optional<std::string_view> person_id, ZonedMs now_ms, std::ostream& err,
                  StartChecks* start) {
  // A run for one person is never the first run and never sets the flag, because it does not visit
  // every row; the joining of pieces stays due until a run over all rows.
  bool first_run = false;
  if (!person_id) {
    TRY_ASSIGN(const bool done_before, meta_flag_is_set(conn, meta_key::kOfflineDayStartRule1));
    first_run = !done_before;
  }
  TRY_ASSIGN(const auto rows, offline_rows(conn, person_id));

  for (const RowOfPerson& row : rows) {
    const ZonedMs from = day_window_ms(conn.calendar(), row.person_id, now_ms).start;
    TRY_ASSIGN(const OfflineTemplate windows, delta_template_or_default(conn, row.row_id));
    RowCheckMemo memo;
    std::string inputs;
    if (start != nullptr) {
      // The memo first, then the slots: the slots read are then at least
      // as new as the stamp remembered with them.
      memo = start->read_memo(conn, row.row_id);
      // The first run joins pieces as no later one does: it neither passes
      // over a row nor remembers one.
      if (!first_run) inputs = day_start_check_inputs(start->calendar(conn), from, windows);
      if (start->memos(conn).found_in_order(memo, StartCheck::DayStart, inputs)) continue;
    }
    // Read inside the transaction that stores the row, so that the save
    // knows what the row holds; a row found in order ends it unwritten.
    TRY_ASSIGN(Transaction tx, Transaction::begin_or_nest(conn));
    TRY_ASSIGN(const RowRead read, read_row(conn, row.row_id));
    const std::vector<Slot>& stored = read.slots;
    if (start != nullptr) {
      StoredRowOffline offline;
      for (const Slot& s : stored) offline.add(s);
      // Kept before it is known whether the row will be rewritten. That does no harm: a save below
      // outdates the stamp, and the eight-hour check then reads the row again.
      start->seen().keep(row.row_id, memo.stamp, std::move(offline));
    }
    std::vector<Slot> rebuilt = build_offline_deltas(conn.calendar(), stored, from, first_run, windows);
    if (!rebuilds_row(stored, rebuilt)) {
      if (start != nullptr) start->memos(conn).remember(memo, StartCheck::DayStart, inputs);
      continue;
    }

    if (const Status saved = save_slots(conn, row.row_id, rebuilt, read.as_stored); !saved.ok()) {
      err << "offline day-start check: row " << row.row_id << " left as it was: " << saved.error_text() << '\n';
      continue;  // the transaction rolls back as it goes
    }
    TRY(commit_transaction(tx));
  }

  if (start != nullptr) TRY(start->memos(conn).store_remembered(conn));
  // Reached only when no read or commit failed, so a run that breaks off midway is a first run
  // again next time. A row whose save was refused does not hold the flag back.
  if (first_run) TRY(set_meta_flag(conn, meta_key::kOfflineDayStartRule1));
  return {};
}

}  // namespace

Status relay_offline_slots(Connection& conn, std::optional<std::string_view> person_id, ZonedMs now_ms,
                           std::ostream& err) {
  return relay_rows(conn, person_id, now_ms, err, nullptr);
}

Status relay_offline_slots_at_start(Connection& conn, ZonedMs now_ms, std::ostream& err, StartChecks& start) {
  return relay_rows(conn, std::nullopt, now_ms, err, &start);
}

Status relay_offline_slots(Connection& conn, std::optional<std::string_view> person_id, ZonedMs now_ms) {
  return relay_offline_slots(conn, person_id, now_ms, std::cerr);
}

std::optional<std::vector<Slot>> relaid_row(const TeamCalendar& cal, const std::vector<Slot>& slots, ZonedMs from_ms,
                                            const OfflineTemplate& windows) {
  std::vector<Slot> rebuilt = build_offline_deltas(cal, slots, from_ms, false, windows);
  if (!rebuilds_row(slots, rebuilt)) return std::nullopt;
  return rebuilt;
}

Result<std::optional<FirstRowDays>> first_row_days(Connection& conn, const RowOfPerson& row, ZonedMs from_ms,
                                                   ZonedMs until_ms, bool skip_holidays) {
  const ZonedMs limit = std::min(day_start_of(from_ms) + kFirstRowsDays, until_ms);
  FirstRowDays days;
  TRY_ASSIGN(days.windows, delta_template_or_default(conn, row.row_id));
  const DayWindow current = day_window_ms(conn.calendar(), row.person_id, from_ms);
  days.from = current.start;
  // The limit counts from the midnight of `from_ms`, the first day from the person's working day.
  // For Monday 15:00 within Monday's working day, the loop runs from Tuesday to the next Monday,
  // seven days; for Monday 02:00 still within Sunday's, it starts on Monday and covers eight.
  for (ZonedMs day = current.day + kOneDay; day < limit; day += kOneDay) {
    std::string key = meta_key::flex(row.row_id, day);
    // A day off gets no key, so a later run can still lay it if the calendar has changed by then.
    if (day_is_off_for_first_rows(conn.calendar(), row.person_id, day, skip_holidays)) continue;
    TRY_ASSIGN(const bool laid, meta_flag_is_set(conn, key));
    if (laid) continue;
    // A day reaches from its own start to the next day's start, not from midnight to midnight.
    // With a day start of 09:00, the hours up to 09:00 on Wednesday are laid as part of Tuesday.
    const ZonedMs start = day_start_at(conn.calendar(), row.person_id, day);
    const ZonedMs next = day_start_at(conn.calendar(), row.person_id, day + kOneDay);
    for (const Span& span : expand_daily_windows(days.windows, start, next)) {
      days.fresh.push_back(new_offline_slot(row.person_id, row.row_id, span.start, span.end, start));
    }
    days.laid_keys.push_back(std::move(key));
  }
  // This also covers a template that gives no spans: the keys gathered above are dropped, and
  // those days stay open to a later run.
  if (days.fresh.empty()) return std::optional<FirstRowDays>();
  return std::optional<FirstRowDays>(std::move(days));
}

std::vector<Slot> with_first_row_days(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots,
                                      FirstRowDays days) {
  // Only `fresh` is moved out of `days`; its `from` and `windows` are still needed by the rebuild,
  // which runs over the old and new Offline slots together.
  std::vector<Slot> merged = replan_around_offline(cal, holes, std::move(slots), std::move(days.fresh));
  return build_offline_deltas(cal, std::move(merged), days.from, false, days.windows);
}

Status relay_offline_first_rows(Connection& conn, ZonedMs from_ms, ZonedMs until_ms, bool skip_holidays) {
  TRY_ASSIGN(const auto rows, first_rows(conn));

  for (const RowOfPerson& row : rows) {
    TRY_ASSIGN(std::optional<FirstRowDays> days, first_row_days(conn, row, from_ms, until_ms, skip_holidays));
    if (!days) continue;

    TRY(write_as_one(conn, [&]() -> Status {
      TRY_ASSIGN(RowRead read, read_row(conn, row.row_id));
      // Copied out because `days` is moved away in the save below, while the keys may only be set
      // after it. A key set for a row that was not saved would make later runs pass over a day
      // that was never laid.
      const std::vector<std::string> laid_keys = days->laid_keys;
      TRY(save_slots(conn, row.row_id,
                     with_first_row_days(conn.calendar(), conn.open_holes(), std::move(read.slots), std::move(*days)),
                     read.as_stored));
      for (const std::string& key : laid_keys) TRY(set_meta_flag(conn, key));
      return {};
    }));
  }
  return {};
}

}  // namespace tidemarrow::db
