/*
 * Checks how one day's Offline time is brought to a wanted total by changing its morning and
 * evening. The part named first takes as much of the difference as it can and the other takes the
 * rest, while a middle part counts towards the total but keeps its length. A missing part can be
 * made, and movable work that ends up covered is laid again later.
 */
#include "timeline/math/offline/offline_relayout.hh"

#include <gtest/gtest.h>

#include "offline_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_offline;

class RelayRowOffline : public EngineTest {};

// Seven, one and six hours make the 14 that the cases below grow or leave alone.
std::vector<Slot> fourteen_hour_day() {
  return {off("m", at(0, 0), 7 * 60), off("l", at(0, 12), 60), off("e", at(0, 18), 6 * 60)};
}

struct RelayCase {
  const char* name;
  std::vector<Slot> row;
  Duration wanted;
  FirstPart first;
  const char* want;
};

TEST_F(RelayRowOffline, GrowsAndShrinksTheMorningAndEveningOnly) {
  std::vector<Slot> with_lock = fourteen_hour_day();
  // T covers 15:00-17:00, so the evening can grow by only one of the two hours wanted.
  with_lock.push_back(locked(slot("T", at(0, 15), 120)));
  // Going from 14 to 16 hours moves the evening's start to 16:00 or the morning's end to 09:00.
  // With T in the way, the evening stops at 17:00 and the morning takes the other hour, to 08:00.
  // Rows without a lunch hold 13 hours and lose one to reach 12. Where there is only a six-hour
  // evening and eight are wanted, a two-hour morning is made at the day start.
  const std::vector<RelayCase> cases{
      {"evening first grows the evening", fourteen_hour_day(), 16 * kHour, FirstPart::Evening,
       "Mon 00:00-07:00 m blocked morning\n"
       "Mon 12:00-13:00 l blocked lunch\n"
       "Mon 16:00-Tue 00:00 e blocked evening\n"},
      {"morning first grows the morning", fourteen_hour_day(), 16 * kHour, FirstPart::Morning,
       "Mon 00:00-09:00 m blocked morning\n"
       "Mon 12:00-13:00 l blocked lunch\n"
       "Mon 18:00-Tue 00:00 e blocked evening\n"},
      {"a locked task stops the evening; the morning takes the rest", with_lock, 16 * kHour, FirstPart::Evening,
       "Mon 00:00-08:00 m blocked morning\n"
       "Mon 12:00-13:00 l blocked lunch\n"
       "Mon 15:00-17:00 T pending locked\n"
       "Mon 17:00-Tue 00:00 e blocked evening\n"},
      {"shrinking the evening", {off("m", at(0, 0), 7 * 60), off("e", at(0, 18), 6 * 60)}, 12 * kHour,
       FirstPart::Evening,
       "Mon 00:00-07:00 m blocked morning\n"
       "Mon 19:00-Tue 00:00 e blocked evening\n"},
      {"shrinking the morning", {off("m", at(0, 0), 7 * 60), off("e", at(0, 18), 6 * 60)}, 12 * kHour,
       FirstPart::Morning,
       "Mon 00:00-06:00 m blocked morning\n"
       "Mon 18:00-Tue 00:00 e blocked evening\n"},
      {"a missing morning is made from the evening", {off("e", at(0, 18), 6 * 60)}, 8 * kHour, FirstPart::Morning,
       "Mon 00:00-02:00 delta-row-p1-Mon00:00-morning blocked morning\n"
       "Mon 18:00-Tue 00:00 e blocked evening\n"},
      // The day's old morning, now in its middle, keeps the id the new one
      // would take: two slots of one id would be stored as one.
      {"a made part takes an id no slot holds",
       {off(offline_part_id("row-p1", at(0, 0), "morning"), at(0, 12), 60), off("e", at(0, 18), 6 * 60)},
       9 * kHour, FirstPart::Morning,
       "Mon 00:00-02:00 delta-row-p1-Mon00:00-morningx blocked morning\n"
       "Mon 12:00-13:00 delta-row-p1-Mon00:00-morning blocked lunch\n"
       "Mon 18:00-Tue 00:00 e blocked evening\n"},
  };
  for (const RelayCase& c : cases) {
    EXPECT_EQ(dump(relay_row_offline(cal, holes, c.row, at(0, 0), c.wanted, c.first)), c.want) << c.name;
  }
}

TEST_F(RelayRowOffline, DaysItCannotReadAsOneDayComeBackUnchanged) {
  // The night slot runs from Monday 20:00 to Tuesday 07:00 and so belongs to both days. Neither
  // can be changed without touching the other, so both calls below return the row as it was.
  const std::vector<Slot> across{off("night", at(0, 20), 11 * 60), off("m", at(0, 0), 7 * 60)};
  EXPECT_EQ(relay_row_offline(cal, holes, across, at(0, 0), 16 * kHour, FirstPart::Evening), across);
  EXPECT_EQ(relay_row_offline(cal, holes, across, at(1, 0), 16 * kHour, FirstPart::Evening), across);
  const std::vector<Slot> right = fourteen_hour_day();
  // The day already has the wanted 14 hours, and the equal vectors show that the row isn't
  // rewritten on the way.
  EXPECT_EQ(relay_row_offline(cal, holes, right, at(0, 0), 14 * kHour, FirstPart::Evening), right);
  // With no Offline slot in the row there is nothing to grow, and no part is made from nothing.
  const std::vector<Slot> none{slot("A", at(0, 9), 60)};
  EXPECT_EQ(relay_row_offline(cal, holes, none, at(0, 0), 16 * kHour, FirstPart::Evening), none);
  EXPECT_TRUE(relay_row_offline(cal, holes, {}, at(0, 0), 16 * kHour, FirstPart::Evening).empty());
}

TEST_F(RelayRowOffline, WorkUnderTheGrownEveningMovesToTheNextDay) {
  std::vector<Slot> row = fourteen_hour_day();
  // A sits at 16:00-17:00, which the evening covers once it grows by two hours. A only moves
  // later, so it skips the free time after the lunch and lands on Tuesday 00:00, where this row
  // has no morning to stop it.
  row.push_back(slot("A", at(0, 16), 60));
  EXPECT_EQ(dump(relay_row_offline(cal, holes, numbered(row), at(0, 0), 16 * kHour, FirstPart::Evening)),
            "Mon 00:00-07:00 m blocked morning\n"
            "Mon 12:00-13:00 l blocked lunch\n"
            "Mon 16:00-Tue 00:00 e blocked evening\n"
            "Tue 00:00-01:00 A pending\n");
}

}  // namespace
}  // namespace tidemarrow
