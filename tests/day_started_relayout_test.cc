/*
 * Checks what happens to a day's Offline parts when a task is started: the first start of the day
 * shifts them to fit, and a flag in meta, keyed by row and day, records that this was done. Most
 * tests go through db_update_slot with the Offline relay, as a status change to started, and then
 * read the stored slots and flags. The last tests call the row check and the search for the latest
 * finished work directly.
 */
#include "ops/offline/day_started_relayout.hh"

#include <gtest/gtest.h>

#include "ops/offline/offline_relay.hh"
#include "ops/slots/update_slot.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "support/slot_command_fixture.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

// The delta is lunch for whichever part is built, morning and evening included, so the different
// handling of those parts cannot come from this field.
Slot offline_at(std::string id, ZonedMs start_ms, std::int64_t length_ms) {
  Slot s = slot_at(std::move(id), start_ms, length_ms, SlotStatus::Blocked);
  s.title = "Offline";
  s.delta = "lunch";
  return s;
}

// Below zero the result must still go down: -1 gives -900,000, where a division that truncates
// would give 0. Values already on a quarter hour stay.
TEST(QuarterHourFloorTest, RoundsTowardsLowerValues) {
  const auto t = [](std::int64_t ms) { return ZonedMs(ms); };
  const struct {
    ZonedMs in, out;
  } cases[] = {{at_d(9, 7), at_d(9)}, {at_d(9), at_d(9)}, {t(-1), t(-900'000)}, {t(-900'000), t(-900'000)},
               {t(0), t(0)}};
  for (const auto& c : cases) EXPECT_EQ(quarter_hour_floor(c.in), c.out) << c.in.ms();
  // The lowest values cannot go down a quarter hour; they go up instead of
  // overflowing.
  EXPECT_GT(quarter_hour_floor(ZonedMs::min()), ZonedMs::min());
}

// Day D: morning 00-09, lunch 12-13, evening 18-24; task T waits at 09:00.
class DayStartedTest : public SlotCommandTest {
 protected:
  DayStartedTest() {
    put_all({offline_at("m", at_d(0), 9 * kHourMs), offline_at("l", at_d(12), kHourMs),
             offline_at("e", at_d(18), 6 * kHourMs), slot_at("T", at_d(9), kHourMs)});
  }
  // The same time goes in twice, as the start time in the patch and as the time argument of the
  // call, so a test does not depend on the real clock.
  Status start(std::string_view id, ZonedMs at) {
    UpdateSlotPatch p;
    p.status = SlotStatus::Started;
    p.started_at_ms = at;
    auto answer = db_update_slot(state(), id, p, AdminClaim::NotHeld, nobody_signed_in(), at, offline_relay(), clocks());
    if (!answer.ok()) return std::move(answer).error();
    return {};
  }
  bool flag_for(ZonedMs day) {
    return count("SELECT COUNT(*) FROM meta WHERE key = '" + meta_key::day_started("row-P", day) + "'") == 1;
  }
  // The prefix compared is 12 characters long, colon included. Flags of any row and day are
  // counted, so a flag written for the wrong day shows up too.
  std::int64_t flags() { return count("SELECT COUNT(*) FROM meta WHERE substr(key, 1, 12) = 'day_started:'"); }
};

// A start at 10:05 counts as 10:00. The morning grows from 09:00 to 10:00 and the evening begins
// at 19:00 instead of 18:00, so the Offline time of the day stays the same. The start of U finds
// the flag and leaves the morning alone.
TEST_F(DayStartedTest, TheFirstStartLaysTheOfflinePartsOnceAndLaterStartsOnlyReplan) {
  ASSERT_TRUE(start("T", at_d(10, 5)).ok());
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"00:00-10:00 m blocked", "10:00-11:00 T started",
                                                       "12:00-13:00 l blocked", "19:00-00:00+1 e blocked"}));
  EXPECT_TRUE(flag_for(kDayD));

  put(slot_at("U", at_d(14), kHourMs));
  ASSERT_TRUE(start("U", at_d(15)).ok());
  EXPECT_EQ(brief(*stored("U")), "15:00-16:00 U started");
  EXPECT_EQ(brief(*stored("m")), "00:00-10:00 m blocked");
  EXPECT_EQ(flags(), 1);
}

// 12:10 is floored to 12:00, the beginning of the lunch. The missing flag means this start does
// not count as the one that laid out the day.
TEST_F(DayStartedTest, StartingInsideTheLunchLeavesTheOfflinePartsAndWritesNoFlag) {
  ASSERT_TRUE(start("T", at_d(12, 10)).ok());
  EXPECT_EQ(brief(*stored("m")), "00:00-09:00 m blocked");
  EXPECT_EQ(brief(*stored("e")), "18:00-00:00+1 e blocked");
  EXPECT_EQ(stored("T")->start_at, at_d(12));
  EXPECT_EQ(flags(), 0);
}

TEST_F(DayStartedTest, ALongBlockKeepsTheOfflinePartsButTheDayIsMarked) {
  // Four hours of blocked time keep the parts where they are, yet the flag is written, unlike for
  // a start inside the lunch.
  put(slot_at("away", at_d(13), 4 * kHourMs, SlotStatus::Blocked));
  ASSERT_TRUE(start("T", at_d(10)).ok());
  EXPECT_EQ(brief(*stored("m")), "00:00-09:00 m blocked");
  EXPECT_TRUE(flag_for(kDayD));
}

// The limit is strict: at exactly three hours the morning is still stretched to 10:00.
TEST_F(DayStartedTest, ABlockOfExactlyThreeHoursIsNoLongBlock) {
  put(slot_at("away", at_d(13), 3 * kHourMs, SlotStatus::Blocked));
  ASSERT_TRUE(start("T", at_d(10)).ok());
  EXPECT_EQ(brief(*stored("m")), "00:00-10:00 m blocked");
}

TEST_F(DayStartedTest, TheTaskStartsAfterTheDaysFinishedWork) {
  sql("DELETE FROM slots WHERE id = 'T'");
  put(slot_at("X", at_d(9), 2 * kHourMs, SlotStatus::Done));
  put(slot_at("T", at_d(14), kHourMs));
  // Setting the flag by hand makes this a later start of the day. X is done from 09:00 to 11:00,
  // so the start asked for at 10:00 moves to 11:00.
  sql("INSERT INTO meta (key, value) VALUES ('" + meta_key::day_started("row-P", kDayD) + "', '1')");
  ASSERT_TRUE(start("T", at_d(10)).ok());
  EXPECT_EQ(brief(*stored("T")), "11:00-12:00 T started");
}

TEST_F(DayStartedTest, ARowOfNobodyIsRefused) {
  auto held = state().lock();
  EXPECT_EQ(apply_day_started(held.conn(), "row-nobody", "T", at_d(10)).error_text(), "Row not found");
}

TEST_F(DayStartedTest, TheDoneEndsCountOnlyOnTheirOwnDay) {
  // Slot b began the evening before and ends at 01:00 on day D, below both times given. Slot c is
  // pending, so its end at 16:00 must not count.
  const std::vector<Slot> slots{slot_at("a", at_d(9), 2 * kHourMs, SlotStatus::Done),
                                slot_at("b", at_d(20, 0, -1), 5 * kHourMs, SlotStatus::Done),
                                slot_at("c", at_d(15), kHourMs, SlotStatus::Pending)};
  // The last argument is a lower bound: 10:00 gives way to the done end at 11:00, while 12:00 is
  // later and comes back unchanged.
  EXPECT_EQ(latest_done_end_on_day(cal, slots, "P", kDayD, at_d(10)), at_d(11));
  EXPECT_EQ(latest_done_end_on_day(cal, slots, "P", kDayD, at_d(12)), at_d(12));
}

}  // namespace
}  // namespace tidemarrow::db
