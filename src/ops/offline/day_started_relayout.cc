#include "ops/offline/day_started_relayout.hh"

#include <algorithm>

#include "ops/slot_command_frame.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/row_owner.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "store/sql/transaction.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/offline/offline_conventions.hh"
#include "timeline/math/offline/offline_day_parts.hh"
#include "timeline/math/offline/started_day_replan.hh"

namespace tidemarrow::db {
namespace {

// A blocked work slot longer than this keeps the day's Offline parts as
// they are: the person is away for most of the day.
constexpr Duration kLongBlock = 3 * kOneHour;

// A middle or evening Offline part that holds the moment: work that starts
// inside a break leaves the morning alone.
bool inside_later_offline_part(const std::vector<Slot>& row, ZonedMs moment) {
  return std::any_of(row.begin(), row.end(), [&](const Slot& s) {
    if (!s.is_offline() || s.delta == kMorningPart) return false;
    const ZonedMs start = s.start_at;
    return start <= moment && saturating_add(start, s.duration_ms) > moment;
  });
}

bool holds_long_block(const std::vector<Slot>& row, ZonedMs day_start, ZonedMs next_start) {
  return std::any_of(row.begin(), row.end(), [&](const Slot& s) {
    if (s.status != SlotStatus::Blocked || s.is_offline() || s.duration_ms <= kLongBlock) return false;
    const ZonedMs start = s.start_at;
    return start < next_start && saturating_add(start, s.duration_ms) > day_start;
  });
}

// Stage 1: the day's Offline parts laid for the start of work, once per row
// and working day.
Status lay_started_day(Connection& conn, std::string_view row_id, const std::string& flag_key,
                       ZonedMs day_start, ZonedMs moment, const UtcClock& clock) {
  // The row is read inside the write, so that the save knows what it holds.
  return write_as_one(conn, [&]() -> Status {
    TRY_ASSIGN(RowRead read, read_row(conn, row_id));
    std::vector<Slot>& row = read.slots;
    const ZonedMs next_start = row.empty()
                                   ? day_start + kOneDay
                                   : day_window_ms(conn.calendar(), row.front().assignee_id, day_start).next_start;
    if (!holds_long_block(row, day_start, next_start)) {
      TRY(save_slots(conn, row_id,
                     lay_day_offline(conn.calendar(), conn.open_holes(), std::move(row), day_start, moment),
                     read.as_stored, clock));
    }
    return set_meta_flag(conn, flag_key);
  });
}

}  // namespace

ZonedMs quarter_hour_floor(ZonedMs t) {
  const std::int64_t ms = t.ms();
  const std::int64_t rest = floor_mod(ms, kQuantumMs);
  std::int64_t down = 0;
  // Only a moment within a quarter hour of the lowest value cannot go down.
  if (__builtin_sub_overflow(ms, rest, &down)) return ZonedMs(ms + (kQuantumMs - rest));
  return ZonedMs(down);
}

std::string day_started_key(const TeamCalendar& cal, std::string_view row_id, std::string_view person_id,
                            ZonedMs instant_ms) {
  return meta_key::day_started(row_id, day_window_ms(cal, person_id, instant_ms).start);
}

ZonedMs latest_done_end_on_day(const TeamCalendar& cal, const std::vector<Slot>& slots, std::string_view person_id,
                               ZonedMs day_start_ms, ZonedMs from_ms) {
  ZonedMs latest = from_ms;
  for (const Slot& s : slots) {
    if (s.status != SlotStatus::Done) continue;
    if (day_window_ms(cal, person_id, s.start_at).start != day_start_ms) continue;
    latest = std::max(latest, saturating_add(s.start_at, s.duration_ms));
  }
  return latest;
}

Status apply_day_started(Connection& conn, std::string_view row_id, std::string_view task_id,
                         ZonedMs started_at_ms, const UtcClock& clock) {
  auto person_read = owner_of_row(conn, row_id);
  if (!person_read.ok() || !*person_read) return slot_refusal(kRowNotFound);
  const std::string person = std::move(**person_read);

  const ZonedMs day_start = day_window_ms(conn.calendar(), person, started_at_ms).start;
  const ZonedMs moment = quarter_hour_floor(started_at_ms);
  TRY_ASSIGN(const std::vector<Slot> row, slots_of_row(conn, row_id));

  if (!inside_later_offline_part(row, moment)) {
    const std::string flag_key = day_started_key(conn.calendar(), row_id, person, started_at_ms);
    TRY_ASSIGN(const bool laid, meta_flag_is_set(conn, flag_key));
    if (!laid) TRY(lay_started_day(conn, row_id, flag_key, day_start, moment, clock));
  }

  // Stage 2, on every start: the task from the moment, or after the day's
  // finished work when that ends later.
  return write_as_one(conn, [&]() -> Status {
    TRY_ASSIGN(RowRead current, read_row(conn, row_id));
    const ZonedMs cursor = latest_done_end_on_day(conn.calendar(), current.slots, person, day_start, moment);
    std::vector<Slot> replanned =
        replan_started_day(conn.calendar(), conn.open_holes(), std::move(current.slots), task_id, cursor);
    return save_slots(conn, row_id, replanned, current.as_stored, clock);
  });
}

}  // namespace tidemarrow::db
