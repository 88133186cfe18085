#include "timeline/math/calendar/calendar.hh"

#include <algorithm>
#include <array>

namespace tidemarrow {

namespace {

// The settings one day-window computation needs, read once.
struct PersonDays {
  const std::vector<DayAnchor>* anchors = nullptr;
  std::optional<Zone> person_zone;
  Zone app_zone;
};

PersonDays read_person_days(const TeamCalendar& cal, std::string_view person_id) {
  PersonDays p;
  p.anchors = cal.day_anchors(person_id);
  if (p.anchors) {
    p.person_zone = cal.person_zone(person_id);
    if (p.person_zone) p.app_zone = cal.app_zone();
  }
  return p;
}

ZonedMs day_start_in(const std::vector<DayAnchor>& anchors, ZonedMs midnight, const std::optional<Zone>& person_zone,
                     const Zone& app_zone) {
  // The last entry in effect; among entries of the same effective-from the
  // sorted order puts the largest offset last.
  const DayAnchor* in_effect = nullptr;
  for (const DayAnchor& a : anchors) {
    if (a.from_ms <= midnight) in_effect = &a;
  }
  if (in_effect == nullptr) return midnight;
  const Duration offset(floor_mod(in_effect->offset_ms.ms(), kDayMs));
  // The offset is wall-clock time in the person's own zone.
  return person_ms_to_app_ms_in(person_zone, app_zone, midnight + offset);
}

}  // namespace

ZonedMs zoned_ms_at_utc(const TeamCalendar& cal, UtcMs utc) { return utc_ms_to_zone_ms(utc, cal.app_zone()); }

ZonedMs person_ms_to_app_ms_in(const std::optional<Zone>& person_zone, const Zone& app_zone, ZonedMs person_ms) {
  if (!person_zone) return person_ms;
  return utc_ms_to_zone_ms(zone_ms_to_utc_ms(person_ms, *person_zone), app_zone);
}

ZonedMs person_ms_to_app_ms(const TeamCalendar& cal, std::string_view person_id, ZonedMs person_ms) {
  const std::optional<Zone> zone = cal.person_zone(person_id);
  if (!zone) return person_ms;
  return person_ms_to_app_ms_in(zone, cal.app_zone(), person_ms);
}

ZonedMs day_start_with_anchors(const TeamCalendar& cal, std::string_view person_id, ZonedMs midnight,
                               const std::vector<DayAnchor>& anchors) {
  const std::optional<Zone> person_zone = anchors.empty() ? std::nullopt : cal.person_zone(person_id);
  const Zone app_zone = person_zone ? cal.app_zone() : Zone::utc();
  return day_start_in(anchors, midnight, person_zone, app_zone);
}

ZonedMs day_start_at(const TeamCalendar& cal, std::string_view person_id, ZonedMs midnight) {
  const PersonDays p = read_person_days(cal, person_id);
  if (!p.anchors) return midnight;
  return day_start_in(*p.anchors, midnight, p.person_zone, p.app_zone);
}

DayWindow day_window_ms(const TeamCalendar& cal, std::string_view person_id, ZonedMs t) {
  const ZonedMs b = day_start_of(t);
  const PersonDays p = read_person_days(cal, person_id);
  if (!p.anchors) return {b, b, b + kOneDay};
  // A late day start or a far-away personal zone shifts windows against the
  // zoned calendar, so the window holding t may be named after a nearby day.
  // Each day's end is the next day's start, so windows never gap or overlap.
  std::array<ZonedMs, 6> starts{};
  for (int i = 0; i < 6; ++i) {
    starts[i] = day_start_in(*p.anchors, b + (i - 2) * kOneDay, p.person_zone, p.app_zone);
  }
  for (int i = 0; i < 5; ++i) {
    if (starts[i] <= t && t < starts[i + 1]) return {b + (i - 2) * kOneDay, starts[i], starts[i + 1]};
  }
  return {b, b, b + kOneDay};
}

// --- US federal holidays ---

CivilDate nth_weekday_of_month(std::int64_t year, unsigned month, unsigned weekday, unsigned n) {
  const std::int64_t first = day_index_from_civil({year, month, 1});
  const std::int64_t ahead = floor_mod(static_cast<std::int64_t>(weekday) - weekday_of_day_index(first), 7);
  return civil_from_day_index(first + ahead + (static_cast<std::int64_t>(n) - 1) * 7);
}

namespace {

// A holiday on a Saturday is observed on the Friday before, one on a Sunday on
// the Monday after.
CivilDate observed(const CivilDate& date) {
  const std::int64_t d = day_index_from_civil(date);
  switch (weekday_of_day_index(d)) {
    case 5: return civil_from_day_index(d - 1);
    case 6: return civil_from_day_index(d + 1);
    default: return date;
  }
}

CivilDate last_monday_of_may(std::int64_t year) {
  const std::int64_t may31 = day_index_from_civil({year, 5, 31});
  return civil_from_day_index(may31 - weekday_of_day_index(may31));
}

// The years the calendar library can name.
constexpr std::int64_t kMaxHolidayYear = 32'767;

}  // namespace

std::vector<HolidayEntry> us_federal_holidays(std::int64_t year) {
  std::vector<HolidayEntry> list = {
      {observed({year, 1, 1}), "New Year's Day"},
      {nth_weekday_of_month(year, 1, 0, 3), "Martin Luther King Jr. Day"},
      {nth_weekday_of_month(year, 2, 0, 3), "Washington's Birthday"},
      {last_monday_of_may(year), "Memorial Day"},
      {observed({year, 6, 19}), "Juneteenth"},
      {observed({year, 7, 4}), "Independence Day"},
      {nth_weekday_of_month(year, 9, 0, 1), "Labor Day"},
      {nth_weekday_of_month(year, 10, 0, 2), "Columbus Day"},
      {nth_weekday_of_month(year, 11, 3, 4), "Thanksgiving Day"},
      {observed({year, 12, 25}), "Christmas Day"},
  };
  // Next year's New Year's Day on a Saturday is observed on this December 31.
  const CivilDate next_new_year = observed({year + 1, 1, 1});
  if (next_new_year.year == year) list.push_back({next_new_year, "New Year's Day"});
  // This year's own New Year's Day may have moved back into last year.
  std::erase_if(list, [&](const HolidayEntry& h) { return h.date.year != year; });
  std::stable_sort(list.begin(), list.end(), [](const HolidayEntry& a, const HolidayEntry& b) {
    return a.date != b.date ? a.date < b.date : a.name < b.name;
  });
  return list;
}

bool is_us_federal_holiday(ZonedMs t) {
  const CivilDate date = civil_date_of(t);
  if (date.year < -kMaxHolidayYear || date.year > kMaxHolidayYear) return false;
  const auto list = us_federal_holidays(date.year);
  return std::any_of(list.begin(), list.end(), [&](const HolidayEntry& h) { return h.date == date; });
}

bool is_weekend(ZonedMs t) { return weekday_of(t) >= 5; }

// --- Team holidays ---

bool holiday_ranges_hold(const std::vector<HolidayRange>& ranges, unsigned month, unsigned day) {
  const auto key = [](std::uint32_t m, std::uint32_t d) { return (std::uint64_t{m} << 32) | d; };
  const std::uint64_t md = key(month, day);
  for (const HolidayRange& r : ranges) {
    const std::uint64_t from = key(r.from_month, r.from_day);
    const std::uint64_t to = key(r.to_month, r.to_day);
    const bool holds = to < from ? (md >= from || md <= to) : (from <= md && md <= to);
    if (holds) return true;
  }
  return false;
}

namespace {

bool in_ranges_of(const TeamHolidays& h, ZonedMs t) {
  if (h.ranges.empty()) return false;
  const CivilDate date = civil_date_of(t);
  return holiday_ranges_hold(h.ranges, date.month, date.day);
}

bool is_team_holiday_of(const TeamHolidays& h, std::string_view person_id, ZonedMs t) {
  if (h.mode == "everyone") return false;
  if (h.mode == "some" && std::find(h.workers.begin(), h.workers.end(), person_id) != h.workers.end())
    return false;
  // "none", "some" for someone not listed, and any other mode text.
  return in_ranges_of(h, t);
}

}  // namespace

bool in_team_holiday_range(const TeamCalendar& cal, ZonedMs t) {
  const TeamHolidays* h = cal.team_holidays();
  return h && in_ranges_of(*h, t);
}

bool is_team_holiday_for(const TeamCalendar& cal, std::string_view person_id, ZonedMs t) {
  const TeamHolidays* h = cal.team_holidays();
  return h && is_team_holiday_of(*h, person_id, t);
}

bool is_team_holiday_in(const std::optional<TeamHolidays>& holidays, std::string_view person_id, ZonedMs t) {
  return holidays && is_team_holiday_of(*holidays, person_id, t);
}

bool is_day_off(const TeamCalendar& cal, std::string_view person_id, ZonedMs t) {
  if (!cal.work_weekends() && is_weekend(t)) return true;
  if (cal.skip_holidays() && is_us_federal_holiday(t)) return true;
  return is_team_holiday_for(cal, person_id, t);
}

}  // namespace tidemarrow
