/*
 * Stores a person's time zone or a new start of their working day, then has the hooks in
 * OfflineRelay re-plan slots to match. Input is checked before run_write; inside it the column is
 * written first and the hooks run afterwards, because they work with the connection's calendar,
 * which then holds the new value. Day starts form a history of (from, offset) entries sorted by
 * day. A change is merged into that history, compared with the clock under both the old and the
 * new history, and stored as JSON text.
 */
#include "ops/people/people_zones.hh"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "ops/write_frame.hh"
#include "store/meta.hh"
#include "store/people_checks.hh"
#include "store/people_text.hh"
#include "store/snapshot_tables.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/orderings/orderings_calendar.hh"

namespace tidemarrow::db {
namespace {

// 10000-01-01T00:00:00Z: later days are beyond the calendar the stored times
// are written in, and the day-start sums would overflow near the top.
constexpr ZonedMs kCalendarEnd{253'402'300'800'000};

constexpr std::string_view kNotAllowed = "Only the team lead or the general admin can change a time zone";

Error refusal(std::string_view text) { return make_error(std::string(text)); }

// The person's existence is checked first; the decided change after it.
Status check_change(ZoneChange change) {
  if (change == ZoneChange::UnknownPerson) return refusal("Unknown person");
  // Anything but Allowed is refused, so a value added to the enum later would be refused until it
  // is handled here.
  if (change != ZoneChange::Allowed) return refusal(kNotAllowed);
  return {};
}

// The two re-plan steps every change ends with; an empty hook does nothing.
Status relay_and_check(Connection& conn, const OfflineRelay& replan, std::string_view person_id,
                       ZonedMs relay_now, ZonedMs check_now) {
  if (replan.relay_offline_slots) TRY(replan.relay_offline_slots(conn, person_id, relay_now));
  if (replan.check_eight_hour_days) TRY(replan.check_eight_hour_days(conn, check_now));
  return {};
}

// Writes pairs of from and offset in milliseconds: one entry from 1000 with a six-hour offset
// gives [[1000,21600000]], and an empty history gives [].
std::string anchors_json(const std::vector<DayAnchor>& anchors) {
  std::string out = "[";
  for (const DayAnchor& a : anchors) {
    // The text is longer than the opening bracket only once an entry has been written, so the
    // first pair gets no comma.
    if (out.size() > 1) out += ',';
    out += '[' + std::to_string(a.from_ms.ms()) + ',' + std::to_string(a.offset_ms.ms()) + ']';
  }
  out += ']';
  return out;
}

Status set_zone_locked(Connection& conn, std::string_view person_id, std::string_view zone, ZoneChange change,
                       const OfflineRelay& replan, const Clocks& clocks) {
  TRY(require_person(conn, person_id));
  TRY(check_change(change));
  TRY(conn.execute("UPDATE assignees SET time_zone = ?1 WHERE id = ?2", zone, person_id));
  // From here on the calendar holds the stored zone.
  if (conn.calendar().day_anchors(person_id) != nullptr) {
    const ZonedMs relay_now = clocks.zoned_now(conn.calendar());
    TRY(relay_and_check(conn, replan, person_id, relay_now, clocks.zoned_now(conn.calendar())));
  }
  return touch_updated_at(conn, clocks.utc);
}

Status set_day_start_locked(Connection& conn, std::string_view person_id, ZonedMs from, Duration offset_ms,
                            ZoneChange change, const OfflineRelay& replan, const Clocks& clocks) {
  TRY(require_person(conn, person_id));
  TRY(check_change(change));
  TRY_ASSIGN(const std::string stored, conn.query_one(
                                           "SELECT day_anchors FROM assignees WHERE id = ?1",
                                           [](const Statement& row) { return row.text(0); }, person_id));
  std::vector<DayAnchor> old_history = parse_day_anchors(stored);
  // merge_day_start takes the last entry it keeps as the offset in force, which holds only for a
  // sorted history.
  sort_spans(old_history);
  const std::vector<DayAnchor> merged = merge_day_start(old_history, from, offset_ms);
  // Equal histories mean that this offset is already in force and no later entry would be dropped.
  // With a later entry, repeating the current offset is still a change, because the merge removes
  // that entry.
  if (merged == old_history) {
    return make_error("The day already starts at " + day_start_text(offset_ms) + " from that day: nothing to change");
  }

  const ZonedMs now = clocks.zoned_now(conn.calendar());
  // The old history is asked first: if the day starts at 06:00 and it is 07:00, the day is under
  // way and no new start can be accepted. If it starts at 09:00, moving it to 06:00 passes here
  // but fails the next test. A start exactly at `now` counts as passed.
  if (day_start_with_anchors(conn.calendar(), person_id, from, old_history) <= now) {
    return refusal("That workday has already started: its start is in the past and can't change. Choose a later day");
  }
  if (day_start_with_anchors(conn.calendar(), person_id, from, merged) <= now) {
    return make_error(day_start_text(offset_ms) +
                      " on that day has already passed: choose a later time or a later day");
  }

  TRY(conn.execute("UPDATE assignees SET day_anchors = ?1 WHERE id = ?2", anchors_json(merged), person_id));
  // From here on the calendar holds the stored day starts. The working day
  // under way is never re-laid: start after it, or at the changed day's new
  // start when that is later.
  const ZonedMs now2 = clocks.zoned_now(conn.calendar());
  const ZonedMs relay_from = std::max(day_window_ms(conn.calendar(), person_id, now2).next_start,
                                      day_start_at(conn.calendar(), person_id, from));
  if (replan.relay_person_offline) TRY(replan.relay_person_offline(conn, person_id, relay_from, now2));
  TRY(relay_and_check(conn, replan, person_id, now2, now2));
  return touch_updated_at(conn, clocks.utc);
}

}  // namespace

std::string day_start_text(Duration offset_ms) {
  // floor_mod brings any offset into a single day, negative ones too: 22,500,000 ms is 375
  // minutes, shown as 06:15, and -900,000 ms becomes 23:45.
  const std::int64_t minutes = floor_mod(offset_ms.ms(), kDayMs) / kMinuteMs;
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
  return text;
}

std::vector<DayAnchor> merge_day_start(const std::vector<DayAnchor>& history, ZonedMs from_ms,
                                       Duration offset_ms) {
  std::vector<DayAnchor> merged;
  for (const DayAnchor& a : history) {
    // The strict comparison also drops an entry that starts on `from_ms` itself, so the new one
    // replaces it instead of standing beside it.
    if (a.from_ms < from_ms) merged.push_back(a);
  }
  // With no earlier entry the day starts at midnight, so offset 0 adds nothing. Given 6 h from day
  // 1 and 8 h from day 5, asking for 8 h from day 3 gives 6 h from day 1 and 8 h from day 3;
  // asking for 6 h leaves only the day 1 entry.
  const Duration previous = merged.empty() ? Duration(0) : merged.back().offset_ms;
  if (offset_ms != previous) merged.push_back(DayAnchor{from_ms, offset_ms});
  return merged;
}

Result<TimelineSnapshot> db_set_assignee_time_zone(DbState& state, std::string_view person_id, std::string_view zone,
                                                   ZoneChange change, const OfflineRelay& replan,
                                                   SnapshotViewer viewer, const Clocks& clocks) {
  const std::string_view trimmed = trim_white_space(zone);
  if (!trimmed.empty()) {
    // The lookup only proves that the zone exists; what gets stored is the trimmed text, not the
    // zone found. An empty zone skips it.
    auto found = find_zone(trimmed);
    if (!found.ok()) return make_error("Unknown time zone " + std::string(trimmed) + ": " + found.error_text());
  }
  return run_write(state, viewer, clocks, [&](Connection& conn) {
    return set_zone_locked(conn, person_id, trimmed, change, replan, clocks);
  });
}

Result<TimelineSnapshot> db_set_assignee_day_start(DbState& state, std::string_view person_id, ZonedMs from_day_ms,
                                                   Duration offset_ms, ZoneChange change,
                                                   const OfflineRelay& replan, SnapshotViewer viewer, const Clocks& clocks) {
  // As unsigned numbers, negative offsets become huge, so one comparison refuses both ends of the
  // range: -1 turns into 2^64 - 1, far above the last millisecond of a day.
  if (static_cast<std::uint64_t>(offset_ms.ms()) > static_cast<std::uint64_t>(kDayMs - 1) ||
      offset_ms.ms() % kQuantumMs != 0) {
    return refusal("The day must start at a quarter hour between 00:00 and 23:45");
  }
  // Today's midnight is a whole day, so comparing before rounding gives the
  // same answer and keeps an extreme value from overflowing the rounding.
  if (from_day_ms < day_start_of(clocks.zoned_now(*state.calendar()))) return refusal("You can't change the past");
  if (from_day_ms >= kCalendarEnd) return refusal("That day is too far ahead");
  const ZonedMs from = day_start_of(from_day_ms);
  return run_write(state, viewer, clocks, [&](Connection& conn) {
    return set_day_start_locked(conn, person_id, from, offset_ms, change, replan, clocks);
  });
}

}  // namespace tidemarrow::db
