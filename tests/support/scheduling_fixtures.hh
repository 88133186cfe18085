#pragma once
// Rows for the scheduling tests: slots placed on a fixed week (day 0 is
// Monday 2026-01-05, zoned), a text dump of a row that reads like the
// timeline ("Mon 09:00-10:00 A pending"), and a fixture with the team
// calendar a test lays work out by.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_calendar.hh"
#include "support/time_values.hh"
#include "timeline/types/open_holes.hh"
#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::testing_rows {

// 2026-01-05T00:00:00Z, a Monday.
inline constexpr ZonedMs kMonday{1'767'571'200'000};
inline constexpr Duration kMin = kOneMinute;
inline constexpr Duration kHour = kOneHour;
inline constexpr Duration kDay = kOneDay;

// Day `day` after Monday 2026-01-05 at hh:mm (zoned).
inline ZonedMs at(int day, int hh, int mm = 0) {
  return kMonday + day * kDay + hh * kHour + mm * kMin;
}

inline Slot slot(std::string id, ZonedMs start_ms, std::int64_t minutes,
                 SlotStatus status = SlotStatus::Pending) {
  Slot s;
  s.id = std::move(id);
  s.assignee_id = "p1";
  s.row_id = "row-p1";
  s.status = status;
  s.title = s.id;
  s = place_slot(s, start_ms, minutes * kMin);
  return s;
}

inline Slot locked(Slot s) {
  s.locked = true;
  return s;
}

inline Slot offline(std::string id, ZonedMs start_ms, std::int64_t minutes) {
  Slot s = slot(std::move(id), start_ms, minutes, SlotStatus::Blocked);
  s.title = "Offline";
  s.delta = "lunch";
  return s;
}

inline Slot piece_of(Slot s, std::string task) {
  s.part_of = std::move(task);
  return s;
}

inline Slot with_order(Slot s, std::int64_t order) {
  s.sort_order = order;
  return s;
}

inline const char* status_text(SlotStatus s) {
  switch (s) {
    case SlotStatus::Pending:
      return "pending";
    case SlotStatus::Return:
      return "return";
    case SlotStatus::Started:
      return "started";
    case SlotStatus::Done:
      return "done";
    case SlotStatus::Blocked:
      return "blocked";
    case SlotStatus::Reserved:
      return "reserved";
    case SlotStatus::Missed:
      return "missed";
  }
  return "?";
}

// "Mon 09:00" for a zoned instant of the test week; other weeks are marked,
// as in "Mon+1w 09:00".
inline std::string day_time(ZonedMs t) {
  static const char* const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  const std::int64_t ms = t.ms();
  const std::int64_t kDay = kOneDay.ms(), kHour = kOneHour.ms(), kMin = kOneMinute.ms();
  const std::int64_t day = floor_div(ms - kMonday.ms(), kDay);
  const std::int64_t week = floor_div(day, 7);
  const std::int64_t in_day = ms - kMonday.ms() - day * kDay;
  std::string text = names[floor_mod(day, 7)];
  if (week != 0) text += (week > 0 ? "+" : "") + std::to_string(week) + "w";
  char clock[48];
  std::snprintf(clock, sizeof clock, " %02lld:%02lld", static_cast<long long>(in_day / kHour),
                static_cast<long long>(in_day % kHour / kMin));
  return text + clock;
}

// A piece id "B~1767618000000" reads as "B~Mon09:00".
inline std::string readable_id(const std::string& id) {
  const std::size_t tilde = id.find('~');
  if (tilde == std::string::npos) return id;
  std::size_t digits_end = tilde + 1;
  if (digits_end < id.size() && id[digits_end] == '-') ++digits_end;
  while (digits_end < id.size() && id[digits_end] >= '0' && id[digits_end] <= '9') ++digits_end;
  if (digits_end == tilde + 1) return id;
  std::string when = day_time(ZonedMs(std::stoll(id.substr(tilde + 1, digits_end - tilde - 1))));
  when.erase(when.find(' '), 1);
  return id.substr(0, tilde + 1) + when + id.substr(digits_end);
}

// One line per slot: "Mon 09:00-10:00 A pending", the end's day named only
// when it differs, then the marks that matter to a layout.
inline std::string dump_row(const std::vector<Slot>& row) {
  std::string out;
  for (const Slot& s : row) {
    const Span span{s.start_at, s.start_at + s.duration_ms};
    const std::string from = day_time(span.start);
    std::string to = day_time(span.end);
    const std::size_t from_day = from.find(' ');
    if (to.compare(0, from_day + 1, from, 0, from_day + 1) == 0) to = to.substr(from_day + 1);
    out += from + "-" + to + " " + readable_id(s.id) + " " + status_text(s.status);
    if (!s.part_of.empty()) out += " of " + readable_id(s.part_of);
    if (s.locked) out += " locked";
    if (s.is_offline()) out += " offline";
    out += "\n";
  }
  return out;
}

inline std::vector<std::string> ids_of(const std::vector<Slot>& row) {
  std::vector<std::string> ids;
  for (const Slot& s : row) ids.push_back(s.id);
  return ids;
}

using testing::TestCalendar;

// Every test starts from the calendar of a fresh database and no open
// holes; the passes a test runs close holes in its own set.
class EngineTest : public ::testing::Test {
 protected:
  TestCalendar cal;
  OpenHoles holes;
};

}  // namespace tidemarrow::testing_rows
