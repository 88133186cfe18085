/*
 * Stamps the Offline layout of one day onto the person's later days, as a single change to the
 * row. apply_locked measures the day that holds the given slot, lets flex_days pick the target
 * days, cuts new Offline slots for them and has the work replanned around these. The refusals it
 * makes itself and the planning edge check come before the first save, so a refused call has
 * stored nothing. The rest turns a length into the hours quoted in the refusal.
 */
#include "ops/offline/apply_deltas_for_future.hh"

#include <algorithm>
#include <optional>
#include <vector>

#include "ops/offline/delta_split_merge.hh"
#include "ops/offline/eight_hour_check.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/offline_templates.hh"
#include "store/planning_edge.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "store/sql/db_error.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/offline/offline_merge.hh"
#include "timeline/math/offline/offline_recut.hh"
#include "timeline/math/offline/offline_spans.hh"
#include "timeline/math/orderings/orderings_keys.hh"

namespace tidemarrow::db {
namespace {

constexpr std::int64_t kHundredthHourMs = 36'000;
// A day with this much blocked or reserved work keeps its own Offline layout.
constexpr Duration kBusyDay = 4 * kOneHour;

std::string two_digits(std::uint64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The blocked or reserved work time of [from, to); lengths as stored.
Duration busy_time_in(const std::vector<Slot>& row, ZonedMs from, ZonedMs to) {
  Duration busy;
  for (const Slot& s : row) {
    if (s.is_offline() || (s.status != SlotStatus::Blocked && s.status != SlotStatus::Reserved)) continue;
    const ZonedMs start = s.start_at;
    // For a window of 09:00 to 17:00, a slot from 08:00 to 10:30 gives 10:30 - 09:00 = 1.5 hours.
    // A slot wholly outside gives zero or less and is dropped below. Slots that overlap each other
    // are each counted in full.
    const Duration overlap = std::min(saturating_add(start, s.duration_ms), to) - std::max(start, from);
    if (overlap > Duration(0)) busy = saturating_add(busy, overlap);
  }
  return busy;
}

// The latest day start among the row's Offline slots, not before `floor`.
ZonedMs last_offline_day(const TeamCalendar& cal, const std::vector<Slot>& row, ZonedMs floor) {
  ZonedMs last = floor;
  for (const Slot& s : row) {
    if (s.is_offline()) last = std::max(last, day_window_ms(cal, s.assignee_id, s.start_at).start);
  }
  return last;
}

// The coming days, from tomorrow to the last day, that take the template.
std::vector<DayWindow> flex_days(const TeamCalendar& cal, const std::vector<Slot>& row, const std::string& person,
                                 ZonedMs source_day, ZonedMs now_ms) {
  const ZonedMs last = last_offline_day(cal, row, source_day);
  std::vector<DayWindow> days;
  // `last` is itself a day start, so `<=` takes that day in. A day without Offline slots still
  // qualifies when it lies before the last one that has some.
  for (ZonedMs d = day_window_ms(cal, person, now_ms).next_start; d <= last;) {
    const DayWindow w = day_window_ms(cal, person, d);
    // A window that does not move forward would keep the loop on the same day forever.
    if (w.next_start <= d) break;
    if (d != source_day && busy_time_in(row, d, w.next_start) < kBusyDay && !is_day_off(cal, person, w.day)) {
      days.push_back(DayWindow{w.day, d, w.next_start});
    }
    // Stepping by the window's own end, not by a fixed 24 hours, keeps `d` on real day starts when
    // a day is longer or shorter.
    d = w.next_start;
  }
  return days;
}

// The source day's layout moved to the clock: offsets from its zoned
// midnight rather than from its day start.
OfflineTemplate template_of(const OfflineTemplate& layout, ZonedMs day_start) {
  // With a day start at 06:00, a window 2 hours into the day becomes 8 hours after midnight, and
  // one 20 hours in becomes 26; nothing here wraps it back below 24.
  const Duration since_midnight = time_of_day(day_start);
  OfflineTemplate out;
  for (const OfflineWindow& w : layout) out.push_back(OfflineWindow{since_midnight + w.offset_ms, w.length_ms});
  return out;
}

Status apply_locked(Connection& conn, std::string_view slot_id, ZonedMs now_ms, AdminClaim admin,
                    const Clocks& clocks) {
  auto found = slot_by_id(conn, slot_id);
  if (!found.ok() && found.error_text() == kQueryReturnedNoRows) return slot_refusal(kSlotNoLongerExists);
  TRY_ASSIGN(const Slot slot, std::move(found));
  if (!slot.is_offline()) return slot_refusal(kNotAnOfflineSlot);
  TRY_ASSIGN(std::vector<Slot> row, slots_of_row(conn, slot.row_id));
  const std::string& person = slot.assignee_id;
  const std::string& row_id = slot.row_id;

  const ZonedMs source_day = day_window_ms(conn.calendar(), person, slot.start_at).start;
  const OfflineTemplate layout = day_offline_windows(conn.calendar(), row, source_day);
  Duration total;
  for (const OfflineWindow& w : layout) total = saturating_add(total, w.length_ms);
  const DayWindow source = day_window_ms(conn.calendar(), person, source_day);
  const Duration day_length = source.next_start - source.start;
  // The Offline time must fill all but the working day, measured against this day's real length. A
  // 24-hour day needs 16 hours of it; with 15.5 the refusal reports 8.5 working hours.
  if (total != day_length - kWorkingDay) return make_error(eight_hour_refusal(day_length - total));

  // Must come before the old Offline slots are erased below, since they decide how far ahead the
  // days reach.
  const std::vector<DayWindow> days = flex_days(conn.calendar(), row, person, source_day, now_ms);
  const OfflineTemplate daily = template_of(layout, source_day);

  std::vector<Slot> fresh;
  for (const DayWindow& d : days) {
    for (const Span& span : expand_daily_windows(daily, d.start, d.next_start)) {
      fresh.push_back(new_offline_slot(person, row_id, span.start, span.end, d.start));
    }
  }

  // The planning edge check needs the row as stored, and `row` is cut down and moved from in the
  // next steps.
  const std::vector<Slot> before = row;
  // An Offline slot belongs to the day in which it starts, so one that runs past its day's end
  // goes or stays with that first day.
  std::erase_if(row, [&](const Slot& s) {
    if (!s.is_offline()) return false;
    const ZonedMs own_day = day_window_ms(conn.calendar(), s.assignee_id, s.start_at).start;
    return std::any_of(days.begin(), days.end(), [&](const DayWindow& d) { return d.start == own_day; });
  });
  // With no new slots the work stays where it is, yet the template is still stored further down.
  if (!fresh.empty()) row = replan_around_offline(conn.calendar(), conn.open_holes(), std::move(row), std::move(fresh));
  const std::vector<Slot> result = build_offline_deltas(
      conn.calendar(), std::move(row), day_window_ms(conn.calendar(), person, now_ms).start, false, std::nullopt);

  if (admin != AdminClaim::Held) {
    TRY(check_planning_edge(conn.calendar(), before, result, now_ms, PlanningEdge::Applies, read_planning_edge(conn)));
  }

  TRY(save_slots(conn, row_id, result, clocks.utc));
  TRY(write_meta_value(conn, delta_template_key(row_id), delta_template_text(daily)));
  for (const DayWindow& d : days) TRY(set_meta_flag(conn, meta_key::flex(row_id, d.day)));
  return touch_updated_at(conn, clocks.utc);
}

}  // namespace

std::string hours_text(Duration length) {
  const std::int64_t ms = length.ms();
  const bool negative = ms < 0;
  // Negating as unsigned keeps the lowest 64-bit value defined, which has no positive signed
  // counterpart.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
  std::uint64_t hundredths = magnitude / kHundredthHourMs;
  // 8 h 20 min is 30,000,000 ms: 833 hundredths with 12,000 left, and 24,000 is below 36,000, so
  // it stays 8.33. A rest of 18,000 would round up.
  if (2 * (magnitude % kHundredthHourMs) >= kHundredthHourMs) ++hundredths;

  // The sign depends on the rounded value, so -10 seconds gives "0" and not "-0".
  std::string text = (negative && hundredths != 0) ? "-" : "";
  text += std::to_string(hundredths / 100);
  const std::uint64_t fraction = hundredths % 100;
  if (fraction == 0) return text;
  // 750 hundredths leave 50 and print "7.5"; 805 leave 5, which needs its leading zero to print
  // "8.05".
  if (fraction % 10 == 0) return text + "." + std::to_string(fraction / 10);
  return text + "." + two_digits(fraction);
}

std::string eight_hour_refusal(Duration working_ms) {
  return "This day has " + hours_text(working_ms) +
         " working hours; it must have exactly 8 before it can be applied to other days";
}

Result<TimelineSnapshot> db_apply_deltas_for_future(DbState& state, std::string_view slot_id, ZonedMs now_ms,
                                                    AdminClaim admin, const SlotActor& actor, const Clocks& clocks) {
  return run_write(state, actor.viewer(), clocks,
                   [&](Connection& conn) { return apply_locked(conn, slot_id, now_ms, admin, clocks); });
}

}  // namespace tidemarrow::db
