#include "ops/settings/team_settings.hh"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "base/time_text.hh"
#include "ops/offline/flex_markers.hh"
#include "ops/offline/team_relay_pass.hh"
#include "ops/settings/pass_answer.hh"
#include "ops/write_frame.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/calendar_inputs.hh"
#include "store/list_filters.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/row_mapping.hh"
#include "store/row_owner.hh"
#include "store/save_slots.hh"
#include "store/sql/row_collect.hh"
#include "store/sql/transaction.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/orderings/orderings_calendar.hh"
#include "timeline/math/orderings/orderings_slots.hh"

namespace tidemarrow::db {
namespace {

constexpr Duration kFirstRowsWindow = 8 * kOneDay;
// Holidays are yearly; a range is checked against a leap year so that
// 29 February is a real day.
constexpr std::int64_t kHolidayCheckYear = 2024;

bool is_known_holidays_mode(std::string_view mode) {
  return mode == "none" || mode == "some" || mode == "everyone";
}

bool is_real_day(std::uint32_t month, std::uint32_t day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(kHolidayCheckYear, month);
}

Status run_relay_step(const auto& hook, auto&&... args) {
  if (!hook) return {};
  return hook(std::forward<decltype(args)>(args)...);
}

// The program's re-lay takes every row through a setting's steps in one
// pass; a re-lay without that step (a test's) runs the steps one by one.
Result<bool> runs_in_one_pass(Connection& conn, const OfflineRelay& relay) {
  if (!relay.relay_team) return false;
  return one_pass_applies(conn);
}

// The steps after the write work by the calendar it makes.
// `laid_out` takes every stored slot when the rows stand as a re-lay of
// every row leaves them.
Status store_team_holidays(Connection& conn, const TeamHolidays& holidays, ZonedMs now_ms,
                           const OfflineRelay& relay, const Clocks& clocks,
                           std::optional<std::vector<Slot>>& laid_out, PassRows& rows) {
  TRY(write_meta_value(conn, meta_key::kTeamHolidays, serialize_team_holidays(holidays)));
  TRY_ASSIGN(const bool one_pass, runs_in_one_pass(conn, relay));
  if (one_pass) {
    TeamRelayPlan plan;
    plan.now = now_ms;
    plan.first_rows = TeamRelayPlan::FirstRows::AfterFlexMarkers;
    plan.first_rows_until = now_ms + kFirstRowsWindow;
    plan.skip_holidays = conn.calendar().skip_holidays();
    plan.drop_stale_flex = true;
    plan.lay_out_rows = true;
    TRY_ASSIGN(laid_out, rows.run(conn, plan, clocks, [&] { return relay.relay_team(conn, plan, clocks.utc); }));
    return touch_updated_at(conn, clocks.utc);
  }
  TRY(run_relay_step(relay.relay_offline_slots, conn, std::nullopt, now_ms));
  TRY(drop_stale_flex_keys(conn, now_ms));
  TRY(run_relay_step(relay.relay_offline_first_rows, conn, now_ms, now_ms + kFirstRowsWindow,
                     conn.calendar().skip_holidays()));
  TRY(run_relay_step(relay.check_eight_hour_days, conn, now_ms));
  TRY(relayout_and_save(conn, clocks.utc));
  return touch_updated_at(conn, clocks.utc);
}

// The end of the first-rows window when weekends become working days: the
// end of the latest day that holds an Offline slot, or now when none does.
Result<ZonedMs> last_offline_day_end(Connection& conn, ZonedMs now_ms) {
  TRY_ASSIGN(const auto latest,
             conn.query_optional(
                 "SELECT MAX(start_at) FROM slots WHERE delta != ''",
                 [](const Statement& row) -> Result<std::optional<std::string>> {
                   if (row.is_null(0)) return std::optional<std::string>();
                   TRY_ASSIGN(std::string text, row.text(0));
                   return std::optional<std::string>(std::move(text));
                 }));
  if (!latest || !*latest) return now_ms;
  const std::optional<ZonedMs> start = read_zoned_text(**latest);
  if (!start) return now_ms;
  return day_start_of(*start) + kOneDay;
}

// The steps after the write work by the calendar it makes.
// With a kept timeline the answer lays every row out right after the
// change; the pass does it with the steps, so each row is stored once.
Status store_work_weekends(Connection& conn, bool on, const OfflineRelay& relay, const Clocks& clocks,
                           std::optional<std::vector<Slot>>& laid_out, PassRows& rows) {
  TRY(write_meta_switch(conn, meta_key::kWorkWeekends, on));
  const ZonedMs now = clocks.zoned_now(conn.calendar());
  TRY_ASSIGN(const bool one_pass, runs_in_one_pass(conn, relay));
  if (one_pass) {
    TeamRelayPlan plan;
    plan.now = now;
    plan.skip_holidays = conn.calendar().skip_holidays();
    if (on) {
      plan.first_rows = TeamRelayPlan::FirstRows::BeforeRelay;
      TRY_ASSIGN(plan.first_rows_until, last_offline_day_end(conn, now));
    }
    plan.lay_out_rows = conn.kept() != nullptr;
    TRY_ASSIGN(laid_out, rows.run(conn, plan, clocks, [&] { return relay.relay_team(conn, plan, clocks.utc); }));
    return on ? touch_updated_at(conn, clocks.utc) : Status();
  }
  if (on) {
    TRY_ASSIGN(const ZonedMs end, last_offline_day_end(conn, now));
    TRY(run_relay_step(relay.relay_offline_first_rows, conn, now, end, conn.calendar().skip_holidays()));
    TRY(touch_updated_at(conn, clocks.utc));
  }
  TRY(run_relay_step(relay.relay_offline_slots, conn, std::nullopt, now));
  return run_relay_step(relay.check_eight_hour_days, conn, now);
}

}  // namespace

std::int64_t db_get_planning_edge(DbState& state) {
  DbState::Lock held = state.lock();
  return read_planning_edge(held.conn());
}

Result<std::int64_t> db_set_planning_edge(DbState& state, std::int64_t minutes) {
  if (minutes < 0 || minutes > kLastMinuteOfDay) return make_error(std::string(kPlanningEdgeRefusal));
  return run_write(
      state, [&](Connection& conn) { return write_meta_integer(conn, meta_key::kPlanningEdge, minutes); },
      [&](Connection&) -> Result<std::int64_t> { return minutes; });
}

Status validate_team_holidays(const TeamHolidays& holidays) {
  if (!is_known_holidays_mode(holidays.mode)) return make_error(std::string(kUnknownHolidaysMode));
  for (const HolidayRange& r : holidays.ranges) {
    if (!is_real_day(r.from_month, r.from_day) || !is_real_day(r.to_month, r.to_day)) {
      return make_error(std::string(kHolidayNotARealDay));
    }
  }
  return {};
}

TeamHolidays normalize_team_holidays(TeamHolidays holidays) {
  sort_holiday_ranges(holidays.ranges);
  holidays.ranges.erase(std::unique(holidays.ranges.begin(), holidays.ranges.end()), holidays.ranges.end());
  sort_texts(holidays.workers);
  holidays.workers = remove_repeated(std::move(holidays.workers));
  return holidays;
}

Result<TimelineSnapshot> db_set_team_holidays(DbState& state, SnapshotViewer viewer, TeamHolidays holidays, ZonedMs now_ms,
                                              const OfflineRelay& relay, const Clocks& clocks) {
  TRY(validate_team_holidays(holidays));
  const TeamHolidays normalized = normalize_team_holidays(std::move(holidays));
  std::optional<std::vector<Slot>> laid_out;
  PassRows rows;
  return run_write(
      state,
      [&](Connection& conn) { return store_team_holidays(conn, normalized, now_ms, relay, clocks, laid_out, rows); },
      [&](Connection& conn) { return rows.answer(conn, viewer, std::move(laid_out), clocks); });
}

Result<TimelineSnapshot> db_set_work_weekends(DbState& state, SnapshotViewer viewer, bool on, const OfflineRelay& relay,
                                              const Clocks& clocks) {
  std::optional<std::vector<Slot>> laid_out;
  PassRows rows;
  return run_write(
      state, [&](Connection& conn) { return store_work_weekends(conn, on, relay, clocks, laid_out, rows); },
      [&](Connection& conn) { return rows.answer(conn, viewer, std::move(laid_out), clocks); });
}

Status put_skip_holidays_in_force(Connection& conn, bool skip) {
  // Both or neither: the choice in force never holds what the file lacks.
  return write_as_one(conn, [&]() -> Status {
    TRY(write_meta_switch(conn, meta_key::kSkipHolidays, skip));
    return choose_skip_holidays(conn, skip);
  });
}

Status db_set_skip_holidays(DbState& state, bool skip) {
  return run_locked(state, [&](Connection& conn) { return put_skip_holidays_in_force(conn, skip); });
}

}  // namespace tidemarrow::db
