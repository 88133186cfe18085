/*
 * Checks how one day's Offline layout is copied onto the coming working days of its row, and how a
 * day's working hours are put into text. The apply tests store Offline slots first, pass a single
 * slot id to the operation, then read the slots, the flex keys and the row's template back from
 * the database. Days are offsets from D, the day the tests take as today, and now stays at 15:00
 * on D.
 */
#include "ops/offline/apply_deltas_for_future.hh"

#include <gtest/gtest.h>

#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "support/slot_command_fixture.hh"
#include "support/test_calendar.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

// Halves round away from zero: 18,000 ms is 0.005 hours and reads 0.01, while 17,999 ms reads 0. A
// negative value that rounds to nothing loses its sign too.
TEST(HoursTextTest, TwoDecimalsInTheShortestForm) {
  const struct {
    std::int64_t ms;
    const char* text;
  } cases[] = {
      {27'000'000, "7.5"},   {30'000'000, "8.33"}, {86'400'000, "24"},  {-1'800'000, "-0.5"},
      {29'700'000, "8.25"},  {0, "0"},             {18'000, "0.01"},    {-18'000, "-0.01"},
      {17'999, "0"},         {-17'999, "0"},       {30'018'000, "8.34"}, {3'600'000 * 10 + 360'000, "10.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(hours_text(Duration(c.ms)), c.text) << c.ms;
  EXPECT_EQ(eight_hour_refusal(Duration(27'000'000)),
            "This day has 7.5 working hours; it must have exactly 8 before it can be applied to other days");
}

// Each slot goes in with the kind "lunch", so a "morning" or "evening" in the expected lists was
// not put there by this helper.
Slot offline_at(std::string id, ZonedMs start_ms, std::int64_t length_ms) {
  Slot s = slot_at(std::move(id), start_ms, length_ms, SlotStatus::Blocked);
  s.title = "Offline";
  s.delta = "lunch";
  return s;
}

// Morning 00-11, lunch 14-15, evening 20-24 on D + `days`.
std::vector<Slot> default_day(int days) {
  // The day number keeps ids apart when several days are stored. Offline takes 11 + 1 + 4 hours,
  // which leaves the eight working hours the operation asks for.
  const std::string n = std::to_string(days);
  return {offline_at("m" + n, at_d(0, 0, days), 11 * kHourMs), offline_at("l" + n, at_d(14, 0, days), kHourMs),
          offline_at("e" + n, at_d(20, 0, days), 4 * kHourMs)};
}

class ApplyDeltasTest : public SlotCommandTest {
 protected:
  std::string apply(std::string_view id, ZonedMs now_ms = at_d(15)) {
    auto answer = db_apply_deltas_for_future(state(), id, now_ms, AdminClaim::NotHeld, nobody_signed_in(), clocks());
    return answer.ok() ? std::string("(accepted)") : answer.error_text();
  }
  // The Offline slots of the row by time, "HH:MM-HH:MM kind", ids left out.
  std::vector<std::string> offline_days() {
    // The text from brief starts with the time range and a space, so cutting at the first space
    // drops the id and the status. A suffix such as +1 counts days from D.
    std::vector<Slot> slots = row("row-P");
    std::stable_sort(slots.begin(), slots.end(),
                     [](const Slot& a, const Slot& b) { return a.start_at < b.start_at; });
    std::vector<std::string> out;
    for (Slot s : slots) {
      if (!s.is_offline()) continue;
      const std::string kind = s.delta;
      s.id = "o";
      out.push_back(brief(s).substr(0, brief(s).find(' ')) + " " + kind);
    }
    return out;
  }
  std::optional<std::string> meta(std::string_view key) {
    auto held = state().lock();
    auto value = read_meta_value(held.conn(), key);
    // A failed read and an absent key both come back empty.
    return value.ok() ? *value : std::nullopt;
  }
  std::vector<std::string> flex_keys() {
    auto held = state().lock();
    auto keys = meta_keys_with_prefix(held.conn(), "flex:");
    return keys.ok() ? *keys : std::vector<std::string>{};
  }
  static std::string flex_of(int days) { return meta_key::flex("row-P", at_d(0, 0, days)); }
};

TEST_F(ApplyDeltasTest, ADayOfNextWeekIsLaidOnTheComingWorkingDays) {
  // D is a Tuesday: 4 and 5 are the weekend, left without Offline, and 7 is next Tuesday, the
  // source day.
  for (int d : {0, 1, 2, 3, 6}) put_all(default_day(d));
  put_all({offline_at("sm", at_d(0, 0, 7), 9 * kHourMs), offline_at("sl", at_d(12, 0, 7), kHourMs),
           offline_at("se", at_d(18, 0, 7), 6 * kHourMs)});
  put(slot_at("res", at_d(15, 0, 2), 4 * kHourMs, SlotStatus::Reserved));
  put(slot_at("W", at_d(12, 0, 1), kHourMs));

  // After today's planning edge: today's Offline stays as it is, so the
  // edge lets it pass.
  ASSERT_EQ(apply("sm"), "(accepted)");

  const std::vector<std::string> expected = {
      // today and Thursday (four hours reserved) keep their layout
      "00:00-11:00 morning", "14:00-15:00 lunch", "20:00-00:00+1 evening",
      "00:00+1-09:00+1 morning", "12:00+1-13:00+1 lunch", "18:00+1-00:00+2 evening",
      "00:00+2-11:00+2 morning", "14:00+2-15:00+2 lunch", "20:00+2-00:00+3 evening",
      "00:00+3-09:00+3 morning", "12:00+3-13:00+3 lunch", "18:00+3-00:00+4 evening",
      // the weekend stays empty
      "00:00+6-09:00+6 morning", "12:00+6-13:00+6 lunch", "18:00+6-00:00+7 evening",
      "00:00+7-09:00+7 morning", "12:00+7-13:00+7 lunch", "18:00+7-00:00+8 evening",
  };
  EXPECT_EQ(offline_days(), expected);
  // Only days that took the new layout get a key: not today, not Thursday and not the source day.
  EXPECT_EQ(flex_keys(), (std::vector<std::string>{flex_of(1), flex_of(3), flex_of(6)}));
  // Pairs of start and length in milliseconds, the start counted from midnight: 43200000 and
  // 3600000 are 12:00 for one hour.
  EXPECT_EQ(meta("delta_template:row-P"), "[[0,32400000],[43200000,3600000],[64800000,21600000]]");
  // The work under the new lunch made way; the source day kept its own slots.
  EXPECT_EQ(brief(*stored("W")), "13:00+1-14:00+1 W pending");
  EXPECT_TRUE(stored("sm").has_value());
  EXPECT_EQ(updated_at(), format_iso_ms(1'894'000'000'000));

  // Applying again writes the same keys over.
  ASSERT_EQ(apply("sm"), "(accepted)");
  EXPECT_EQ(flex_keys().size(), 3u);
}

TEST_F(ApplyDeltasTest, TheDayMustLeaveExactlyEightWorkingHours) {
  // Mornings are counted in half hours: 20 is ten hours, so work from 10:00 to 17:30 gives 7.5.
  const struct {
    std::int64_t morning_hours_x2, evening_from_minutes;
    const char* hours;
  } cases[] = {{20, 17 * 60 + 30, "7.5"}, {18, 17 * 60 + 20, "8.33"}, {18, 17 * 60 + 30, "8.5"}};
  for (const auto& c : cases) {
    // The ids m and e are used again in each case, so the earlier slots have to go first.
    sql("DELETE FROM slots");
    put_all({offline_at("m", at_d(0, 0, 1), c.morning_hours_x2 * kHourMs / 2),
             offline_at("e", at_d(0, 0, 1) + c.evening_from_minutes * kOneMinute,
                        kDayMs - c.evening_from_minutes * kMinuteMs)});
    EXPECT_EQ(apply("m"), "This day has " + std::string(c.hours) +
                              " working hours; it must have exactly 8 before it can be applied to other days");
  }
  EXPECT_FALSE(meta("delta_template:row-P").has_value());
}

TEST_F(ApplyDeltasTest, RefusalsComeFirst) {
  // W's day has no Offline at all and would fail the eight-hour rule too; the answer shows that
  // the slot's kind is checked before the hours.
  put(slot_at("W", at_d(9, 0, 1), kHourMs));
  EXPECT_EQ(apply("gone"), "This slot no longer exists");
  EXPECT_EQ(apply("W"), "Not an Offline slot");
}

// P's day starts at 07:00: D+1's window is [D+1 07:00, D+2 07:00).
class SevenOClockApplyTest : public ApplyDeltasTest {
 protected:
  SevenOClockApplyTest() {
    // The anchor is set in the table and in the calendar, so that both give the same 07:00 start.
    sql("UPDATE assignees SET day_anchors = '[[0,25200000]]' WHERE id = 'P'");
    cal.set_day_anchors("P", {DayAnchor{ZonedMs(0), 7 * kOneHour}});
    put_all({offline_at("sm", at_d(7, 0, 1), 2 * kHourMs), offline_at("sl", at_d(13, 0, 1), kHourMs),
             offline_at("se", at_d(18, 0, 1), 13 * kHourMs)});
  }
};

TEST_F(SevenOClockApplyTest, TheTemplateCountsFromMidnightAndTheKeysNameTheCalendarDay) {
  put(offline_at("old", at_d(7, 0, 2), 16 * kHourMs));
  ASSERT_EQ(apply("sm"), "(accepted)");
  // The evening starts at 18 hours and lasts 13, so it runs past midnight to 07:00, where the next
  // window begins.
  EXPECT_EQ(meta("delta_template:row-P"), "[[25200000,7200000],[46800000,3600000],[64800000,46800000]]");
  EXPECT_EQ(flex_keys(), (std::vector<std::string>{flex_of(2)}));
  EXPECT_FALSE(stored("old").has_value());
  EXPECT_EQ(offline_days(), (std::vector<std::string>{"07:00+1-09:00+1 morning", "13:00+1-14:00+1 lunch",
                                                      "18:00+1-07:00+2 evening", "07:00+2-09:00+2 morning",
                                                      "13:00+2-14:00+2 lunch", "18:00+2-07:00+3 evening"}));
}

// The working days ahead hold no Offline here, and the operation does not add any to such days.
TEST_F(SevenOClockApplyTest, WithoutOfflineDaysAheadOnlyTheTemplateIsStored) {
  ASSERT_EQ(apply("sm"), "(accepted)");
  EXPECT_EQ(meta("delta_template:row-P"), "[[25200000,7200000],[46800000,3600000],[64800000,46800000]]");
  EXPECT_TRUE(flex_keys().empty());
  EXPECT_EQ(offline_days().size(), 3u);
}

}  // namespace
}  // namespace tidemarrow::db
