/*
 * Runs db_start_slot_from on the stored row of person P and reads the outcome back from the slots
 * and meta tables. A start rounds the clock down (10:37 becomes 10:30), puts other running work
 * back to Pending and starts the chosen slot; the first start of a working day also stretches the
 * morning Offline part up to that moment. A day_started mark in meta, keyed by row and by the
 * start of the person's working day, keeps later starts from stretching it again.
 */
#include "ops/slots/start_slot_from.hh"

#include <gtest/gtest.h>

#include "ops/offline/offline_relay.hh"
#include "store/meta_keys.hh"
#include "support/slot_command_fixture.hh"
#include "support/test_calendar.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

// Every part is labelled lunch, even where a fixture places it as morning or evening, so the tests
// tell parts apart by id and time.
Slot offline_at(std::string id, ZonedMs start_ms, std::int64_t length_ms) {
  Slot s = slot_at(std::move(id), start_ms, length_ms, SlotStatus::Blocked);
  s.title = "Offline";
  s.delta = "lunch";
  return s;
}

class StartSlotFromTest : public SlotCommandTest {
 protected:
  Result<TimelineSnapshot> start_from(std::string_view id, ZonedMs at) {
    return db_start_slot_from(state(), id, at, nobody_signed_in(), at, offline_relay(), clocks());
  }
  std::string refusal(std::string_view id, ZonedMs at) {
    auto answer = start_from(id, at);
    return answer.ok() ? std::string("(accepted)") : answer.error_text();
  }
  // The day must be the exact start of the working day, since the key is built from it: asking for
  // midnight finds nothing when the mark was written for 06:00.
  bool flag_for(ZonedMs day) {
    return count("SELECT COUNT(*) FROM meta WHERE key = '" + meta_key::day_started("row-P", day) + "'") == 1;
  }
  std::int64_t flags() { return count("SELECT COUNT(*) FROM meta WHERE substr(key, 1, 12) = 'day_started:'"); }
};

// P's working day starts at 06:00: D's window is [D 06:00, D+1 06:00), with a
// morning 06-10, a lunch 13-14 and an evening 19-06.
class SixOClockStartTest : public StartSlotFromTest {
 protected:
  // The stored person and the fixture's cal must hold the same anchor: 21600000 ms is 6 hours past
  // midnight. The evening, 19:00 plus 11 hours, ends at 06:00 and so closes the window exactly.
  SixOClockStartTest() {
    sql("UPDATE assignees SET day_anchors = '[[0,21600000]]' WHERE id = 'P'");
    cal.set_day_anchors("P", {DayAnchor{ZonedMs(0), 6 * kOneHour}});
    put_all({offline_at("m", at_d(6), 4 * kHourMs), offline_at("l", at_d(13), kHourMs),
             offline_at("e", at_d(19), 11 * kHourMs)});
  }
};

// B began at 10:00, after the day start, so A is not the first work of the day: the mark is
// written, but the morning keeps its end.
TEST_F(SixOClockStartTest, TheDayStartedFlagIsWrittenUnderThePersonsDayStartAndSeen) {
  put_all({slot_at("B", at_d(10), kHourMs, SlotStatus::Started), slot_at("A", at_d(11), kHourMs)});
  ASSERT_TRUE(start_from("A", at_d(10, 37)).ok());

  EXPECT_TRUE(flag_for(at_d(6)));
  EXPECT_FALSE(flag_for(kDayD));
  // The flag was seen: the morning was not laid again for the start at 10:30.
  EXPECT_EQ(brief(*stored("m")), "06:00-10:00 m blocked");
  // The cut at 10:30 splits B's hour: the first half keeps the id, and the other 30 minutes become
  // a new piece named after B and the cut time.
  const std::string split_id = "B~" + std::to_string(at_d(10, 30).ms());
  EXPECT_EQ(brief(*stored("B")), "10:00-10:30 B pending");
  EXPECT_EQ(brief(*stored("A")), "10:30-11:30 A started");
  ASSERT_TRUE(stored(split_id).has_value());
  EXPECT_EQ(stored(split_id)->status, SlotStatus::Pending);
  EXPECT_EQ(stored(split_id)->part_of, "B");
  EXPECT_EQ(stored(split_id)->duration_ms.ms(), 30 * kMinuteMs);
}

TEST_F(SixOClockStartTest, TheFirstStartOfTheWorkingDayLaysItAndMarksItOnce) {
  put(slot_at("A", at_d(10), kHourMs));
  ASSERT_TRUE(start_from("A", at_d(11)).ok());
  EXPECT_EQ(brief(*stored("m")), "06:00-11:00 m blocked");
  EXPECT_TRUE(flag_for(at_d(6)));

  // A second start on the marked day. Were the mark not heeded, the morning would be stretched
  // again, now to 16:00.
  put(slot_at("C", at_d(15), kHourMs));
  ASSERT_TRUE(start_from("C", at_d(16)).ok());
  EXPECT_EQ(brief(*stored("m")), "06:00-11:00 m blocked");
  EXPECT_EQ(stored("A")->status, SlotStatus::Pending);
  EXPECT_EQ(stored("C")->status, SlotStatus::Started);
  EXPECT_EQ(flags(), 1);
}

TEST_F(SixOClockStartTest, WorkBeforeTheDayStartBelongsToTheDayBefore) {
  // Work done at 05:00 belongs to the previous working day, so 11:00 is the
  // first start of this one and the morning is laid to end there.
  put_all({slot_at("B", at_d(5), 30 * kMinuteMs, SlotStatus::Done), slot_at("A", at_d(10), kHourMs)});
  ASSERT_TRUE(start_from("A", at_d(11)).ok());
  EXPECT_EQ(brief(*stored("m")), "06:00-11:00 m blocked");
  EXPECT_TRUE(flag_for(at_d(6)));
  EXPECT_EQ(brief(*stored("A")), "11:00-12:00 A started");
}

TEST_F(StartSlotFromTest, RunningWorkOfAnotherTaskIsCutWithAFreeId) {
  // The id the cut-off half of B would get, as 09:07 counts as 09:00. A slot already has it, so an
  // x is appended.
  const std::string taken = "B~" + std::to_string(at_d(9).ms());
  put_all({slot_at("B", at_d(8), 2 * kHourMs, SlotStatus::Started), slot_at("A", at_d(10), kHourMs),
           slot_at(taken, at_d(14), kHourMs, SlotStatus::Blocked)});
  ASSERT_TRUE(start_from("A", at_d(9, 7)).ok());
  EXPECT_EQ(brief(*stored("B")), "08:00-09:00 B pending");
  ASSERT_TRUE(stored(taken + "x").has_value());
  EXPECT_EQ(stored(taken + "x")->part_of, "B");
  EXPECT_EQ(stored(taken + "x")->status, SlotStatus::Pending);
  EXPECT_EQ(brief(*stored("A")), "09:00-10:00 A started");
  // B began earlier on the same day.
  EXPECT_TRUE(flag_for(kDayD));
}

// At 09:00 B has no time behind it, so a cut would leave a piece of no length; the row must still
// have two slots.
TEST_F(StartSlotFromTest, WorkStartingAtTheMomentIsStoppedWithoutACut) {
  put_all({slot_at("B", at_d(9), kHourMs, SlotStatus::Started), slot_at("A", at_d(8), kHourMs)});
  ASSERT_TRUE(start_from("A", at_d(9)).ok());
  EXPECT_EQ(stored("B")->status, SlotStatus::Pending);
  EXPECT_EQ(count("SELECT COUNT(*) FROM slots"), 2);
  EXPECT_EQ(stored("A")->status, SlotStatus::Started);
}

// A start inside the lunch lays no Offline parts and writes no flag of its
// own, so the flag shows what the start itself found.
class StartInsideLunchTest : public StartSlotFromTest {
 protected:
  StartInsideLunchTest() {
    put_all({offline_at("m", at_d(0), 8 * kHourMs), offline_at("l", at_d(10), kHourMs),
             offline_at("e", at_d(18), 6 * kHourMs), slot_at("A", at_d(11), kHourMs)});
  }
};

// The running slot begins at 15:00, after the moment of the start, so it is stopped but is no
// earlier work of the day.
TEST_F(StartInsideLunchTest, OfflineTimeAloneDoesNotMarkTheDay) {
  put(slot_at("late", at_d(15), kHourMs, SlotStatus::Started));
  ASSERT_TRUE(start_from("A", at_d(10, 15)).ok());
  EXPECT_EQ(stored("late")->status, SlotStatus::Pending);
  EXPECT_EQ(flags(), 0);
}

TEST_F(StartInsideLunchTest, EarlierWorkOfTheDayMarksIt) {
  put(slot_at("X", at_d(8), kHourMs, SlotStatus::Done));
  ASSERT_TRUE(start_from("A", at_d(10, 15)).ok());
  EXPECT_TRUE(flag_for(kDayD));
  EXPECT_EQ(flags(), 1);
}

// O runs beside S so that a refused start which had already stopped other work would show in the
// row.
TEST_F(StartSlotFromTest, RefusalsChangeNothing) {
  put_all({slot_at("S", at_d(9), kHourMs, SlotStatus::Started), slot_at("O", at_d(8), kHourMs, SlotStatus::Started),
           slot_at("D", at_d(7), kHourMs, SlotStatus::Done)});
  const std::vector<Slot> before = row("row-P");
  const std::size_t logged = error_log_lines();
  EXPECT_EQ(refusal("S", at_d(9, 30)), "Only a Pending or Return task can be started");
  EXPECT_EQ(refusal("D", at_d(9, 30)), "Only a Pending or Return task can be started");
  EXPECT_EQ(refusal("gone", at_d(9, 30)), "This slot no longer exists");
  EXPECT_EQ(row("row-P"), before);
  EXPECT_EQ(error_log_lines(), logged + 3);
  EXPECT_EQ(flags(), 0);
}

}  // namespace
}  // namespace tidemarrow::db
