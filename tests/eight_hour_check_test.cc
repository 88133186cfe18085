#include "ops/offline/eight_hour_check.hh"

#include <gtest/gtest.h>

#include "support/slot_command_fixture.hh"

namespace tidemarrow::testing {
namespace {

Slot offline(std::string id, ZonedMs start, std::int64_t length, std::string row = "row-P") {
  Slot s = slot_at(std::move(id), start, length, SlotStatus::Blocked);
  s.title = "Offline";
  s.delta = "lunch";
  s.row_id = std::move(row);
  return s;
}

// D is a Tuesday; now is D 10:05.
class EightHourCheck : public SlotCommandTest {
 protected:
  void check() {
    auto held = state().lock();
    const Status done = db::check_eight_hour_days(held.conn(), at_d(10, 5));
    ASSERT_TRUE(done.ok()) << done.error_text();
  }
  std::int64_t offline_on(std::string_view row_id, int day) {
    return db::offline_total_in(row(row_id), at_d(0, 0, day), at_d(0, 0, day + 1)).ms();
  }
  void put_day(int day, std::int64_t evening_ms, std::string row = "row-P") {
    put(offline("m" + std::to_string(day) + row, at_d(0, 0, day), 11 * kHourMs, row));
    put(offline("e" + std::to_string(day) + row, at_d(24, 0, day) - Duration(evening_ms), evening_ms, row));
  }
};

TEST_F(EightHourCheck, SixteenHourDayIsLeftAlone) {
  put_day(1, 5 * kHourMs);
  const auto before = row("row-P");
  check();
  EXPECT_EQ(row("row-P"), before);
}

TEST_F(EightHourCheck, ShortOfflineDayIsReLaidToSixteenHours) {
  put_day(1, 4 * kHourMs);  // 15 hours Offline, 9 working hours
  check();
  EXPECT_EQ(offline_on("row-P", 1), 16 * kHourMs);
}

TEST_F(EightHourCheck, PastDaysAndDaysOffAreNotTouched) {
  put_day(-1, 4 * kHourMs);  // Monday before today
  put_day(4, 4 * kHourMs);   // Saturday, weekends off
  check();
  EXPECT_EQ(offline_on("row-P", -1), 15 * kHourMs);
  EXPECT_EQ(offline_on("row-P", 4), 15 * kHourMs);
}

TEST_F(EightHourCheck, OfflineTimeReachingInFromTheDayBeforeCountsForBothDays) {
  // Wednesday 12 hours of morning, then 20:00 to Thursday 11:00 in one
  // slot, then Thursday from 19:00: 16 hours on each day.
  put(offline("m1", at_d(0, 0, 1), 12 * kHourMs));
  put(offline("night", at_d(20, 0, 1), 15 * kHourMs));
  put(offline("e2", at_d(19, 0, 2), 5 * kHourMs));
  const auto before = row("row-P");
  check();
  EXPECT_EQ(row("row-P"), before);
}

// A row whose first days hold eight hours and a later one does not is
// mended on that day only; a row beside it that holds is left as stored.
TEST_F(EightHourCheck, ALaterShortDayIsFoundBehindDaysThatHold) {
  put_day(1, 5 * kHourMs);
  put_day(2, 5 * kHourMs);
  put_day(3, 2 * kHourMs);
  put_day(1, 5 * kHourMs, "row-orphan");
  const auto orphan_before = row("row-orphan");
  check();
  EXPECT_EQ(offline_on("row-P", 1), 16 * kHourMs);
  EXPECT_EQ(offline_on("row-P", 2), 16 * kHourMs);
  EXPECT_EQ(offline_on("row-P", 3), 16 * kHourMs);
  EXPECT_EQ(row("row-orphan"), orphan_before);
}

TEST_F(EightHourCheck, RowWithoutPersonRowIsHeldToSixteenHours) {
  put_day(1, 3 * kHourMs, "row-orphan");
  check();
  EXPECT_EQ(offline_on("row-orphan", 1), 16 * kHourMs);
}

}  // namespace
}  // namespace tidemarrow::testing
