#pragma once
// The working-day calendar: which working day of a person an instant belongs
// to (shaped by the person's day-start history and zone), and whether a day
// is off (weekend, observed US federal holiday, team holiday). All values are
// zoned milliseconds; the process-wide settings are read on every call and
// nothing is cached.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "timeline/math/calendar/engine_settings.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/types/snapshot.hh"
#include "timeline/types/team_holidays.hh"

namespace tidemarrow {

// A person's working day: [start, next_start). `day` is the zoned midnight of
// the calendar day the window is named after; callers pass it to is_day_off.
struct DayWindow {
  std::int64_t day = 0;
  std::int64_t start = 0;
  std::int64_t next_start = 0;
  bool operator==(const DayWindow&) const = default;
};

// The window of the person's working day that holds t.
DayWindow day_window_ms(std::string_view person_id, std::int64_t t);
// When the person's day named by the zoned midnight `midnight` starts.
std::int64_t day_start_at(std::string_view person_id, std::int64_t midnight);
// The same with the history given (sorted as set_day_anchors stores it); the
// person id still chooses the personal zone.
std::int64_t day_start_with_anchors(std::string_view person_id, std::int64_t midnight,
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
bool is_us_federal_holiday(std::int64_t t);

// Saturday or Sunday by t's calendar date (whatever WORK_WEEKENDS says).
bool is_weekend(std::int64_t t);

// Whether a (month, day) lies in one of the yearly ranges, both ends
// included; a range whose end comes before its start wraps over the new year.
bool holiday_ranges_hold(const std::vector<HolidayRange>& ranges, unsigned month, unsigned day);
// t's calendar date lies in a range of the stored team holidays.
bool in_team_holiday_range(std::int64_t t);
// The person is off on t's date by the stored team holidays and their mode.
bool is_team_holiday_for(std::string_view person_id, std::int64_t t);
// The same over a given setting (nothing = unset).
bool is_team_holiday_in(const std::optional<TeamHolidays>& holidays, std::string_view person_id,
                        std::int64_t t);

// Weekend (unless WORK_WEEKENDS), observed US holiday (when SKIP_HOLIDAYS),
// or team holiday of the person. Pass a window's `day`.
bool is_day_off(std::string_view person_id, std::int64_t t);

}  // namespace tidemarrow
