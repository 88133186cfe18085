#pragma once
// A real test database for the slot commands, driven the way the page drives
// them: day D is Tuesday 2030-01-08 (zoned, no holidays, whole days of
// working time), person "P" has an empty first row "row-P", and the error
// log of the test process lives in a temporary folder so that tests can
// count its lines. Each helper takes the DbState lock itself and releases
// it, so the command under test can take it afterwards.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ops/slot_command_frame.hh"
#include "store/db_clocks.hh"
#include "support/db_fixture.hh"
#include "support/time_values.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::testing {

// 2030-01-08T00:00:00Z, a Tuesday, as zoned milliseconds.
inline constexpr ZonedMs kDayD{1'894'060'800'000};

// D (plus `days`) at hh:mm, zoned.
constexpr ZonedMs at_d(int hh, int mm = 0, int days = 0) {
  return kDayD + days * kOneDay + hh * kOneHour + mm * kOneMinute;
}
// The same as slot time text.
std::string text_d(int hh, int mm = 0, int days = 0);

// A pending slot of "P" on "row-P".
Slot slot_at(std::string id, ZonedMs start, Duration length, SlotStatus status = SlotStatus::Pending);
Slot locked_at(std::string id, ZonedMs start, Duration length);
// The same with the length as a count of milliseconds.
inline Slot slot_at(std::string id, ZonedMs start, std::int64_t length_ms, SlotStatus status = SlotStatus::Pending) {
  return slot_at(std::move(id), start, Duration(length_ms), status);
}
inline Slot locked_at(std::string id, ZonedMs start, std::int64_t length_ms) {
  return locked_at(std::move(id), start, Duration(length_ms));
}
Slot piece(Slot s, std::string task_id);

// Lines in the process's error log so far; the log is set up on first use.
std::size_t error_log_lines();
// The last line of the error log; empty when there is none.
std::string last_error_log_line();

class SlotCommandTest : public ::testing::Test {
 protected:
  SlotCommandTest();
  ~SlotCommandTest() override;

  db::DbState& state() { return db_.state(); }
  // Fixed clocks: the stamp instant and D 10:05 as "now" of the snapshot.
  const db::Clocks& clocks() const { return clocks_; }
  // Nobody has signed in: the snapshot is whole.
  const db::SlotActor& nobody_signed_in() const { return whole_; }

  // A person with their first row "row-<id>".
  void add_person(std::string_view id, std::string_view team = "", bool admin = false, bool general_admin = false,
                  std::int64_t sort_order = 1);
  void add_row(std::string_view row_id, std::string_view person_id, std::int64_t sort_order);
  void put(const Slot& s);
  void put_all(const std::vector<Slot>& slots);
  void add_comment(std::string_view id, std::string_view slot_id);
  void sql(std::string_view statement);

  std::optional<Slot> stored(std::string_view id);
  std::vector<Slot> row(std::string_view row_id);
  std::optional<std::string> comment_slot(std::string_view comment_id);
  std::int64_t count(std::string_view query);
  std::int64_t integer(std::string_view query, std::string_view arg);
  // The text of the one column the query selects, as stored.
  std::string text(std::string_view query, std::string_view arg);
  std::optional<std::string> updated_at();

  // "09:00-10:00 id status" of each slot of the row, in row order.
  std::vector<std::string> layout(std::string_view row_id);

  TestDatabase db_;
  db::Clocks clocks_;
  db::SlotActor whole_;
  // The calendar in force on the database.
  TestCalendar cal = db_.calendar();
};

// "HH:MM-HH:MM id status" for slots on D.
std::string brief(const Slot& s);

}  // namespace tidemarrow::testing
