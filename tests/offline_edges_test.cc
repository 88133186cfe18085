/*
 * Checks how moving one edge of an Offline slot reshapes the rest of its row. The tests lay out a
 * small row, send one edge move through drag, and mostly compare the text from dumped, so times,
 * order, kinds and errors are checked together. The expected rows keep a balance: what the moved
 * slot gains, another Offline slot gives up, and the reverse, while pending work in the way is
 * pushed later. The instant passed as now matters as much as the target, because it decides which
 * slots may still change.
 */
#include "timeline/math/offline/offline_edges.hh"

#include <gtest/gtest.h>

#include "offline_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_offline;

class MoveOfflineEdge : public EngineTest {};

// Each call gets a fresh, empty OpenHoles, so no state passes from one move to the next. A test
// that leaves out the last argument runs with the planning edge enforced; those about the geometry
// alone pass Lifted.
Result<std::vector<Slot>> drag(const TeamCalendar& cal, const std::vector<Slot>& row, const char* id, OfflineEdge edge,
                               ZonedMs to, ZonedMs now, PlanningEdge applies = PlanningEdge::Applies) {
  OpenHoles holes;
  return move_offline_edge(cal, holes, row, id, edge, to, now, applies, 840);
}

struct EdgeCase {
  const char* name;
  std::vector<Slot> row;
  const char* id;
  OfflineEdge edge;
  ZonedMs to;
  ZonedMs now;
  std::string want;
};

// The expected text names the kinds too, so a row whose slots all start out stored as lunch must
// come back with morning, lunch and evening set from their place in the day.
TEST_F(MoveOfflineEdge, AnotherOfflineSlotOfTheDayTakesOrGivesTheTime) {
  // A and B fill 09:00-10:00, right after the morning. Growing the morning to 10:00 pushes them to
  // 10:00 and 10:30, and the lunch pays with its first hour, going from 12:00-14:00 to
  // 13:00-14:00.
  const std::vector<Slot> two_hour_lunch = numbered({off("m", at(0, 0), 9 * 60), slot("A", at(0, 9), 30),
                                                     slot("B", at(0, 9, 30), 30), off("l", at(0, 12), 120),
                                                     off("e", at(0, 18), 6 * 60)});
  // The lunch is as long as the hour the morning gains, so it is used up to nothing and must be
  // removed, not kept with a zero length.
  const std::vector<Slot> one_hour_lunch{off("m", at(0, 0), 9 * 60), off("l", at(0, 12), 60),
                                         off("e", at(0, 18), 6 * 60)};
  const std::vector<Slot> no_lunch{off("m", at(0, 0), 9 * 60), off("e", at(0, 18), 6 * 60)};
  // Targets snap to the nearest quarter hour: 09:08 is eight minutes past 09:00 but seven short of
  // 09:15, so the evening pays 15 minutes. A target on Sunday is held at 00:15; the morning then
  // gives up 8 h 45 min, which moves the evening's start from 18:00 back to 09:15. With now at
  // 13:30 the 12:00-13:00 lunch is over: it can't pay for a longer morning, so the evening does,
  // yet it can still grow backwards to 11:00 when the morning shrinks.
  const std::vector<EdgeCase> cases{
      {"the morning's right edge takes from the lunch and pushes the work", two_hour_lunch, "m", OfflineEdge::Right,
       at(0, 10), at(0, 8),
       "Mon 00:00-10:00 m blocked morning\n"
       "Mon 10:00-10:30 A pending\n"
       "Mon 10:30-11:00 B pending\n"
       "Mon 13:00-14:00 l blocked lunch\n"
       "Mon 18:00-Tue 00:00 e blocked evening\n"},
      {"a lunch that gives all its time vanishes", one_hour_lunch, "m", OfflineEdge::Right, at(0, 10), at(0, 8),
       "Mon 00:00-10:00 m blocked morning\n"
       "Mon 18:00-Tue 00:00 e blocked evening\n"},
      {"without a lunch the evening starts later", no_lunch, "m", OfflineEdge::Right, at(0, 10), at(0, 8),
       "Mon 00:00-10:00 m blocked morning\n"
       "Mon 19:00-Tue 00:00 e blocked evening\n"},
      {"09:08 snaps to 09:15", no_lunch, "m", OfflineEdge::Right, at(0, 9, 8), at(0, 8),
       "Mon 00:00-09:15 m blocked morning\n"
       "Mon 18:15-Tue 00:00 e blocked evening\n"},
      {"the evening's left edge gives to the morning", no_lunch, "e", OfflineEdge::Left, at(0, 19), at(0, 8),
       "Mon 00:00-10:00 m blocked morning\n"
       "Mon 19:00-Tue 00:00 e blocked evening\n"},
      {"a morning keeps at least a quarter hour", no_lunch, "m", OfflineEdge::Right, at(-1, 12), at(-1, 8),
       "Mon 00:00-00:15 m blocked morning\n"
       "Mon 09:15-Tue 00:00 e blocked evening\n"},
      {"a lunch already over is never shortened", one_hour_lunch, "m", OfflineEdge::Right, at(0, 10), at(0, 13, 30),
       "Mon 00:00-10:00 m blocked morning\n"
       "Mon 12:00-13:00 l blocked lunch\n"
       "Mon 19:00-Tue 00:00 e blocked evening\n"},
      {"a past lunch may take the time a shrinking morning gives", one_hour_lunch, "m", OfflineEdge::Right,
       at(0, 8), at(0, 13, 30),
       "Mon 00:00-08:00 m blocked morning\n"
       "Mon 11:00-13:00 l blocked lunch\n"
       "Mon 18:00-Tue 00:00 e blocked evening\n"},
  };
  for (const EdgeCase& c : cases) {
    // Lifted keeps the planning edge out of these cases, some of which have now in the early
    // afternoon. A refusal would still show up, as dumped turns it into an error text that differs
    // from the wanted row.
    EXPECT_EQ(dumped(drag(cal, c.row, c.id, c.edge, c.to, c.now, PlanningEdge::Lifted)), c.want) << c.name;
  }
}

TEST_F(MoveOfflineEdge, ASnapBackToTheSameEdgeChangesNothing) {
  // The evening stands before the morning on purpose: comparing whole vectors then also shows that
  // a move without effect doesn't sort the row.
  const std::vector<Slot> row{off("e", at(0, 18), 6 * 60), off("m", at(0, 0), 9 * 60)};
  // 09:07 is less than half a quarter hour past 09:00, so it snaps back to the edge the morning
  // already has.
  const Result<std::vector<Slot>> out = drag(cal, row, "m", OfflineEdge::Right, at(0, 9, 7), at(0, 8));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out, row);
}

TEST_F(MoveOfflineEdge, DoneWorkOfAnEarlierDayStaysTodaysIsPushed) {
  // With days starting at 07:00, the 11-hour slot from 20:00 ends exactly at the next day start
  // and counts as Monday's evening. It pays for the lunch's extra hour by starting at 21:00.
  cal.set_day_anchors("p1", {DayAnchor{ZonedMs(0), 7 * kHour}});
  const std::vector<Slot> row = numbered({off("l", at(0, 15), 60), slot("D", at(0, 16), 30, SlotStatus::Done),
                                          slot("P", at(0, 16, 30), 30), off("e", at(0, 20), 11 * 60)});
  // Now is after midnight, still inside Monday's working day.
  EXPECT_EQ(dumped(drag(cal, row, "l", OfflineEdge::Right, at(0, 17), at(1, 0, 30))),
            "Mon 15:00-17:00 l blocked lunch\n"
            "Mon 16:00-16:30 D done\n"
            "Mon 17:00-17:30 P pending\n"
            "Mon 21:00-Tue 07:00 e blocked evening\n");
  // The same move seen from Monday 10:00: D now lies on the current date, so it makes way like
  // pending work, from 16:00 to 17:00, and P follows it at 17:30. In the call above, the date had
  // already changed, so D stayed under the longer lunch and only P moved.
  EXPECT_EQ(dumped(drag(cal, row, "l", OfflineEdge::Right, at(0, 17), at(0, 10))),
            "Mon 15:00-17:00 l blocked lunch\n"
            "Mon 17:00-17:30 D done\n"
            "Mon 17:30-18:00 P pending\n"
            "Mon 21:00-Tue 07:00 e blocked evening\n");
}

TEST_F(MoveOfflineEdge, Refusals) {
  const std::vector<Slot> day{off("m", at(0, 0), 9 * 60), slot("A", at(0, 10), 60), off("e", at(0, 18), 6 * 60)};
  // L starts right where the morning ends, so any growth of the morning would cover it; locked
  // slots are not pushed as pending ones are.
  const std::vector<Slot> locked_in_way{off("m", at(0, 0), 9 * 60), locked(slot("L", at(0, 9), 60)),
                                        off("e", at(0, 18), 6 * 60)};
  // R isn't locked, but its Reserved status blocks the move in the same way and gives the same
  // message.
  const std::vector<Slot> reserved_in_way{off("m", at(0, 0), 9 * 60), slot("R", at(0, 9), 60, SlotStatus::Reserved),
                                          off("e", at(0, 18), 6 * 60)};
  // A is work, so the lunch has no other Offline slot to trade time with.
  const std::vector<Slot> alone{off("l", at(0, 12), 60), slot("A", at(0, 14), 60)};
  struct Refusal {
    std::vector<Slot> row;
    const char* id;
    OfflineEdge edge;
    ZonedMs to;
    ZonedMs now;
    const char* text;
  };
  // The outer edges of the morning and evening are tied to the day start, so they are refused
  // whatever the target. The last case is an otherwise plain move, turned down only because now is
  // 15:00 on the same day.
  const std::vector<Refusal> cases{
      {day, "x", OfflineEdge::Right, at(0, 10), at(0, 8), "Slot not found"},
      {day, "A", OfflineEdge::Right, at(0, 12), at(0, 8), "Not an Offline slot"},
      {day, "m", OfflineEdge::Left, at(0, 1), at(0, 8),
       "A morning Offline starts at the day start: its left edge can't move"},
      {day, "e", OfflineEdge::Right, at(0, 23), at(0, 8),
       "An evening Offline ends at the next day start: its right edge can't move"},
      {locked_in_way, "m", OfflineEdge::Right, at(0, 10), at(0, 8), "A locked or off-duty slot is in the way"},
      {reserved_in_way, "m", OfflineEdge::Right, at(0, 10), at(0, 8), "A locked or off-duty slot is in the way"},
      {alone, "l", OfflineEdge::Right, at(0, 13, 30), at(0, 8),
       "An Offline edge moves together with another Offline slot within 24 hours"},
      {day, "m", OfflineEdge::Right, at(0, 9, 30), at(0, 15),
       "After the planning edge, today's Offline slots can't be changed"},
  };
  for (const Refusal& c : cases) {
    EXPECT_EQ(dumped(drag(cal, c.row, c.id, c.edge, c.to, c.now)), std::string("error: ") + c.text) << c.text;
  }
}

TEST_F(MoveOfflineEdge, AfterTheEdgeTomorrowStillMovesAndAnAdminMovesToday) {
  const std::vector<Slot> row{off("m", at(0, 0), 9 * 60), off("e", at(0, 18), 6 * 60), off("m2", at(1, 0), 9 * 60),
                              off("e2", at(1, 18), 6 * 60)};
  // now is past Monday's planning edge, but m2 belongs to Tuesday, so the move passes with the
  // edge still enforced.
  EXPECT_TRUE(drag(cal, row, "m2", OfflineEdge::Right, at(1, 10), at(0, 15)).ok());
  // Refusals has this same move of m at 15:00 turned down; passing Lifted is what lets it through.
  EXPECT_TRUE(drag(cal, row, "m", OfflineEdge::Right, at(0, 9, 30), at(0, 15), PlanningEdge::Lifted).ok());
}

}  // namespace
}  // namespace tidemarrow
