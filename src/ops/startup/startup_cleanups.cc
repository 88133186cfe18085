/*
 * Builds the start-up steps as closures over a clock and, for the Offline ones, over shared state.
 * A one-time step reads its meta flag first and sets it last, so a failure leaves it to be tried
 * again at the next start. The last three Offline steps lean on each other: the first may do the
 * work of all three, the second hands the rows it read to the third, and the third clears what
 * they shared. They must therefore stay together and in this order.
 */
#include "ops/startup/startup_cleanups.hh"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ops/offline/eight_hour_check.hh"
#include "ops/offline/offline_relayout_db.hh"
#include "ops/offline/person_offline_days.hh"
#include "ops/offline/start_checks.hh"
#include "ops/startup/start_in_one_pass.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "store/sql/row_collect.hh"
#include "store/sql/transaction.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/offline/offline_give_back.hh"
#include "timeline/math/offline/offline_relayout.hh"

namespace tidemarrow::db {
namespace {

// Counted from the current moment, not from the start of the day. The one pass and the separate
// step share it, so both lay the same range.
constexpr Duration kComingDays = 8 * kOneDay;
// A day of 8 working hours leaves 16 hours of Offline time.
constexpr Duration kFullOfflineDay = 16 * kOneHour;
// A description that opens with a link into the Asana web app belongs to a
// task that really is linked.
constexpr std::string_view kAsanaLinkOpening = "<p><a href=\"https://app.asana.com/";

Result<std::string> read_text(const Statement& row) { return row.text(0); }

struct OfflineAdjustment {
  std::string row_id;
  ZonedMs day_ms;
  // The sign picks the repair: negative gives that much time back, positive re-lays the day
  // whatever its size, zero changes nothing.
  Duration change_ms;
};

// "offline_adjust:" + row id + ":" + day; nothing when the key lacks a row
// id or a whole-number day. A value that does not parse counts as 0.
std::optional<OfflineAdjustment> read_offline_adjustment(std::string_view key, std::string_view value) {
  if (key.substr(0, meta_key::kOfflineAdjustPrefix.size()) != meta_key::kOfflineAdjustPrefix) return std::nullopt;
  const std::string_view rest = key.substr(meta_key::kOfflineAdjustPrefix.size());
  // For "offline_adjust:r7:86400000" with the value "-1800000", the rest is "r7:86400000": row r7,
  // day 86400000 and a change of minus 30 minutes. A colon at position 0 would mean an empty row
  // id.
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::optional<std::int64_t> day = parse_meta_integer(rest.substr(colon + 1));
  if (!day) return std::nullopt;
  return OfflineAdjustment{std::string(rest.substr(0, colon)), ZonedMs(*day),
                           Duration(parse_meta_integer(value).value_or(0))};
}

// Runs inside the caller's transaction. `task_id` is the id of the task's head slot, which its
// other pieces carry in part_of, so each query matches both columns.
Status fold_task_pieces(Connection& conn, const std::string& task_id) {
  TRY_ASSIGN(const auto pieces,
             query_rows(conn, "SELECT id FROM slots WHERE missed = 2 AND (id = ?1 OR part_of = ?1)", RowPolicy::Skip,
                        read_text, task_id));
  // A keeper exists because the caller takes its task ids from slots marked 1, and the loop below
  // deletes only those marked 2.
  TRY_ASSIGN(const std::string keeper,
             conn.query_one("SELECT id FROM slots WHERE (id = ?1 OR part_of = ?1) AND missed = 1 "
                            "ORDER BY start_at LIMIT 1",
                            read_text, task_id));
  for (const std::string& piece : pieces) {
    // Comments move before the delete, while the piece they point at still exists.
    TRY(conn.execute("UPDATE comments SET slot_id = ?1 WHERE slot_id = ?2", keeper, piece));
    TRY(conn.execute("DELETE FROM slots WHERE id = ?1", piece));
  }
  return {};
}

struct PersonAnchors {
  std::string id;
  std::string anchors;
};

}  // namespace

Status clear_internal_slot_asana_fields(Connection& conn) {
  TRY_ASSIGN(const bool done, meta_flag_is_set(conn, meta_key::kInternalSlots1));
  if (done) return {};
  // Needs no transaction with the flag: if setting the flag fails, the next run passes over the
  // cleared slots, whose asana_gid is now empty. The opening is compared by substr, so a
  // description shorter than the link simply differs and counts as unlinked.
  TRY(conn.execute("UPDATE slots SET asana_gid = '', asana_modified_at = '', asana_due = '', due_prev = '' "
                   "WHERE asana_gid != '' AND asana_path = '' AND deadline_at = '' AND delta = '' "
                   "AND substr(description, 1, length(?1)) != ?1",
                   kAsanaLinkOpening));
  return set_meta_flag(conn, meta_key::kInternalSlots1);
}

Status fold_whole_tasks(Connection& conn, ZonedMs now_ms) {
  // Today's start in the stored text form, since the statements below compare it with start_at
  // inside SQL.
  const std::string day_start = stored_time_text(day_start_of(now_ms));
  TRY_ASSIGN(const bool done, meta_flag_is_set(conn, meta_key::kWholeTasks1));
  if (done) return {};
  TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  TRY(conn.execute("UPDATE slots SET status = 'missed' WHERE status = 'cancelled'"));
  TRY_ASSIGN(const auto task_ids,
             query_rows(conn,
                        "SELECT DISTINCT CASE WHEN part_of = '' THEN id ELSE part_of END FROM slots "
                        "WHERE missed = 1 AND start_at >= ?1 AND status IN ('pending','return')",
                        RowPolicy::Skip, read_text, day_start));
  for (const std::string& task_id : task_ids) TRY(fold_task_pieces(conn, task_id));
  // Must come before the next update: clearing the marks from today on leaves only earlier pieces
  // marked 1, and those alone become missed records. In the other order, today's and future work
  // would turn missed too.
  TRY(conn.execute("UPDATE slots SET missed = 0 WHERE missed = 1 AND start_at >= ?1", day_start));
  TRY(conn.execute("UPDATE slots SET status = 'missed', part_of = '', locked = 0 "
                   "WHERE missed = 1 AND status IN ('pending','return')"));
  // Clears what is left, such as marks of 2 on tasks that had no open piece from today on.
  TRY(conn.execute("UPDATE slots SET missed = 0 WHERE missed != 0"));
  TRY(set_meta_flag(conn, meta_key::kWholeTasks1));
  return commit_transaction(tx);
}

Status fold_back_offline_adjustments(Connection& conn) {
  TRY_ASSIGN(const bool done, meta_flag_is_set(conn, meta_key::kOfflineUncut1));
  if (done) return {};
  TRY_ASSIGN(const auto entries, meta_entries_with_prefix(conn, meta_key::kOfflineAdjustPrefix));
  TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  for (const auto& [key, value] : entries) {
    const std::optional<OfflineAdjustment> adjustment = read_offline_adjustment(key, value);
    if (!adjustment) continue;
    // Read afresh for each entry, so a second adjustment of the same row builds on what the first
    // one saved.
    TRY_ASSIGN(std::vector<Slot> slots, slots_of_row(conn, adjustment->row_id));
    if (adjustment->change_ms == Duration(0)) continue;
    const ZonedMs day = day_start_of(adjustment->day_ms);
    // A change of -1800000 is negated and gives 30 minutes back to the day. For a positive change
    // the amount is not used: the day is laid out again with the full 16 hours.
    slots = adjustment->change_ms < Duration(0)
                ? give_back_offline_time(conn.calendar(), std::move(slots), day, -adjustment->change_ms)
                : relay_row_offline(conn.calendar(), conn.open_holes(), std::move(slots), day, kFullOfflineDay,
                                    FirstPart::Morning);
    TRY(save_slots(conn, adjustment->row_id, slots));
  }
  // Removes the skipped keys as well. Sharing the transaction with the saved rows keeps an
  // adjustment from being applied twice after a failure.
  TRY(delete_meta_keys_with_prefix(conn, meta_key::kOfflineAdjustPrefix));
  TRY(delete_meta_keys_with_prefix(conn, meta_key::kOfflineCutPrefix));
  TRY(set_meta_flag(conn, meta_key::kOfflineUncut1));
  return commit_transaction(tx);
}

Status relay_offline_on_personal_clock(Connection& conn, ZonedMs now_ms) {
  TRY_ASSIGN(const bool done, meta_flag_is_set(conn, meta_key::kOfflineClockRelaid));
  if (done) return {};
  TRY_ASSIGN(const auto people, query_rows(conn, "SELECT id, day_anchors FROM assignees", RowPolicy::Skip,
                                           [](const Statement& row) -> Result<PersonAnchors> {
                                             TRY_ASSIGN(std::string id, row.text(0));
                                             TRY_ASSIGN(std::string anchors, row.text(1));
                                             return PersonAnchors{std::move(id), std::move(anchors)};
                                           }));
  for (const PersonAnchors& person : people) {
    const auto history = parse_day_anchors(person.anchors);
    // One non-zero offset anywhere in the history is enough; an empty history counts as not
    // shifted.
    const bool shifted =
        std::any_of(history.begin(), history.end(), [](const DayAnchor& a) { return a.offset_ms != Duration(0); });
    if (!shifted) continue;
    // Starting at the person's next day window leaves the current one as it is. If a later person
    // fails, the flag stays unset and the next start goes through everyone again.
    TRY(relay_person_offline(conn, person.id, day_window_ms(conn.calendar(), person.id, now_ms).next_start, now_ms));
  }
  return set_meta_flag(conn, meta_key::kOfflineClockRelaid);
}

// Guarded by no flag, so it lays the days again whenever it is called; a failure part way commits
// none of them.
Status lay_coming_offline_days(Connection& conn, ZonedMs now_ms) {
  TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  TRY(relay_offline_first_rows(conn, now_ms, now_ms + kComingDays, conn.calendar().skip_holidays()));
  return commit_transaction(tx);
}

// Each closure holds its own copy of the clock, since the list outlives this call, and reads it
// only when the step runs.
std::vector<StartupCleanup> data_startup_cleanups(ZonedClock now) {
  return {
      {"internal slots cleanup skipped: ", [](Connection& conn) { return clear_internal_slot_asana_fields(conn); }},
      {"missed cleanup skipped: ",
       [now](Connection& conn) { return fold_whole_tasks(conn, zoned_now(now, conn.calendar())); }},
      {"offline cleanup skipped: ", [](Connection& conn) { return fold_back_offline_adjustments(conn); }},
  };
}

std::vector<StartupCleanup> startup_cleanups(ZonedClock now) {
  std::vector<StartupCleanup> all = data_startup_cleanups(now);
  // Appended after the data steps, so the Offline layout works on slots whose old marks and
  // adjustments have been folded away.
  for (StartupCleanup& cleanup : offline_startup_cleanups(now)) all.push_back(std::move(cleanup));
  return all;
}

// The shared state lives behind shared pointers because std::function copies its captures: copies
// of the list must still see the same checks and the same flag. Each call of this function makes a
// fresh pair.
std::vector<StartupCleanup> offline_startup_cleanups(ZonedClock now) {
  // The day-start check reads the rows it cannot pass over; the eight-hour
  // check right after it takes them from there while they stand.
  auto start = std::make_shared<StartChecks>();
  // Set when the three steps below were stored in one pass by the first.
  auto in_one_pass = std::make_shared<bool>(false);
  return {
      {"offline relay skipped: ",
       [now](Connection& conn) { return relay_offline_on_personal_clock(conn, zoned_now(now, conn.calendar())); }},
      {"offline days skipped: ",
       [now, start, in_one_pass](Connection& conn) {
         // Read once, so that the pass and the step it may fall back to work from the same moment.
         const ZonedMs at = zoned_now(now, conn.calendar());
         // False and an error are treated alike: the steps then run one by one, and the pass's
         // error is not printed here.
         const Result<bool> passed = start_in_one_pass(conn, at, at + kComingDays, *start);
         *in_one_pass = passed.ok() && *passed;
         if (*in_one_pass) return Status();
         // What the pass noted went with its transaction.
         *start = StartChecks();
         return lay_coming_offline_days(conn, at);
       }},
      {"offline day-start check skipped: ",
       [now, start, in_one_pass](Connection& conn) {
         if (*in_one_pass) return Status();
         // Hands over the shared checks, so the rows read here can serve the eight-hour step.
         return relay_offline_slots_at_start(conn, zoned_now(now, conn.calendar()), std::cerr, *start);
       }},
      {"8-hour check skipped: ",
       [now, start, in_one_pass](Connection& conn) {
         // Either way control reaches the resets below, and the outcome is returned only after
         // them, so a failed check leaves no kept rows or set flag behind.
         const Status checked =
             *in_one_pass ? Status() : check_eight_hour_days(conn, zoned_now(now, conn.calendar()), start.get());
         // Only this start's rows were kept; they go with it.
         *start = StartChecks();
         *in_one_pass = false;
         return checked;
       }},
  };
}

}  // namespace tidemarrow::db
