#pragma once
// The working-day calendar: which working day of a person an instant belongs
// to (shaped by the person's day-start history and zone), and whether a day
// is off (weekend, observed US federal holiday, team holiday). All instants
// are zoned; the settings come from the team calendar passed in.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "timeline/math/calendar/time_base.hh"
#include "timeline/types/snapshot.hh"
#include "timeline/types/team_calendar.hh"
#include "timeline/types/team_holidays.hh"

namespace tidemarrow {

// The zoned milliseconds of the calendar's app zone at the real instant
// `utc`: what "now" reads in the app once a clock has told the instant.
ZonedMs zoned_ms_at_utc(const TeamCalendar& cal, UtcMs utc);

// Wall-clock ms of the person's zone -> zoned ms of the app zone; unchanged
// for a person without a zone of their own.
ZonedMs person_ms_to_app_ms(const TeamCalendar& cal, std::string_view person_id, ZonedMs person_ms);
// The same with both zones given: unchanged when the person has no zone.
ZonedMs person_ms_to_app_ms_in(const std::optional<Zone>& person_zone, const Zone& app_zone, ZonedMs person_ms);

// A person's working day: [start, next_start). `day` is the zoned midnight of
// the calendar day the window is named after; callers pass it to is_day_off.
struct DayWindow {
  ZonedMs day;
  ZonedMs start;
  ZonedMs next_start;
  bool operator==(const DayWindow&) const = default;
};

// The window of the person's working day that holds t.
DayWindow day_window_ms(const TeamCalendar& cal, std::string_view person_id, ZonedMs t);
// When the person's day named by the zoned midnight `midnight` starts.
ZonedMs day_start_at(const TeamCalendar& cal, std::string_view person_id, ZonedMs midnight);
// The same with the history given (sorted as the calendar stores it); the
// person id still chooses the personal zone.
ZonedMs day_start_with_anchors(const TeamCalendar& cal, std::string_view person_id, ZonedMs midnight,
                               const std::vector<DayAnchor>& anchors);

// The n-th (1 = first) given weekday (Monday = 0 ... Sunday = 6) of a month
// (1..12). May run past the month's end for a large n.
CivilDate nth_weekday_of_month(std::int64_t year, unsigned month, unsigned weekday, unsigned n);

struct HolidayEntry {
  CivilDate date;
  std::string_view name;  // one of the fixed holiday names
  bool operator==(const HolidayEntry&) const = default;
};

// The observed US federal holidays that fall in the year, sorted by date then
// name (a New Year's Day of the next year observed on December 31 included).
std::vector<HolidayEntry> us_federal_holidays(std::int64_t year);
bool is_us_federal_holiday(ZonedMs t);

// Saturday or Sunday by t's calendar date (whether weekends are worked or not).
bool is_weekend(ZonedMs t);

// Whether a (month, day) lies in one of the yearly ranges, both ends
// included; a range whose end comes before its start wraps over the new year.
bool holiday_ranges_hold(const std::vector<HolidayRange>& ranges, unsigned month, unsigned day);
// t's calendar date lies in a range of the calendar's team holidays.
bool in_team_holiday_range(const TeamCalendar& cal, ZonedMs t);
// The person is off on t's date by the calendar's team holidays and their mode.
bool is_team_holiday_for(const TeamCalendar& cal, std::string_view person_id, ZonedMs t);
// The same over a given setting (nothing = unset).
bool is_team_holiday_in(const std::optional<TeamHolidays>& holidays, std::string_view person_id, ZonedMs t);

// Weekend (unless weekends are worked), observed US holiday (when they are
// skipped), or team holiday of the person. Pass a window's `day`.
bool is_day_off(const TeamCalendar& cal, std::string_view person_id, ZonedMs t);

}  // namespace tidemarrow
