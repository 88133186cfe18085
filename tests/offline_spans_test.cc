/*
 * Checks the arithmetic on Offline slots clipped to a day: whether an edit of today's slots is
 * still allowed at a given moment, which windows a day holds, and which slots touch. The edge
 * check gets the row before and after an edit, so a refusal depends on the difference between the
 * two. Instants are written at(day, hour, minute) and slot lengths are in minutes.
 */
#include "timeline/math/offline/offline_spans.hh"

#include <gtest/gtest.h>

#include "offline_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_offline;

class PlanningEdgeGuard : public EngineTest {};

// A morning 00:00-08:00, an evening 18:00-24:00 and tomorrow's morning, which lets a test change
// something outside today.
const std::vector<Slot> kToday{off("m", at(0, 0), 8 * 60), off("e", at(0, 18), 6 * 60), off("t", at(1, 0), 8 * 60)};

std::vector<Slot> with(std::vector<Slot> row, std::size_t i, Slot s) {
  row[i] = std::move(s);
  return row;
}

// The edge is given in minutes after midnight: 840 is 14:00, so 13:59 passes and 14:01 is refused.
// The last check sets it to 540 and asks at 09:00 sharp, which shows that the edge minute itself
// is already frozen.
TEST_F(PlanningEdgeGuard, FreezesTodaysOfflineShapeFromTheEdgeOn) {
  const std::vector<Slot> moved = with(kToday, 1, off("e", at(0, 17), 7 * 60));
  EXPECT_TRUE(check_planning_edge(cal, kToday, moved, at(0, 13, 59), PlanningEdge::Applies, 840).ok());
  const Status late = check_planning_edge(cal, kToday, moved, at(0, 14, 1), PlanningEdge::Applies, 840);
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error_text(), "After the planning edge, today's Offline slots can't be changed");
  EXPECT_TRUE(check_planning_edge(cal, kToday, moved, at(0, 14, 1), PlanningEdge::Lifted, 840).ok());
  EXPECT_FALSE(check_planning_edge(cal, kToday, moved, at(0, 9), PlanningEdge::Applies, 9 * 60).ok());
}

TEST_F(PlanningEdgeGuard, ComparesOnlyTheClippedSpansOfToday) {
  const ZonedMs late = at(0, 15);
  // Renamed and relabelled in place.
  Slot renamed = off("other-id", at(0, 18), 6 * 60);
  // Id, title and kind differ but the span is still 18:00-24:00, so the edit passes even after the
  // edge.
  renamed.title = "Break";
  renamed.delta = "evening";
  EXPECT_TRUE(check_planning_edge(cal, kToday, with(kToday, 1, renamed), late, PlanningEdge::Applies, 840).ok());
  // Tomorrow changes freely.
  const std::vector<Slot> tomorrow = with(kToday, 2, off("t", at(1, 0), 9 * 60));
  EXPECT_TRUE(check_planning_edge(cal, kToday, tomorrow, late, PlanningEdge::Applies, 840).ok());
  // Split in two: one clipped span becomes two.
  std::vector<Slot> split = with(kToday, 1, off("e", at(0, 18), 3 * 60));
  // The two halves cover the same time as before, yet touching spans aren't joined before the
  // comparison, so this counts as a change.
  split.push_back(off("e2", at(0, 21), 3 * 60));
  EXPECT_FALSE(check_planning_edge(cal, kToday, split, late, PlanningEdge::Applies, 840).ok());
  // A night from yesterday counts with its part inside today only.
  const std::vector<Slot> night{off("n", at(-1, 20), 11 * 60)};
  // Both nights end at 07:00 today and clip to 00:00-07:00, so the earlier start yesterday makes
  // no difference. The 12-hour night below ends at 08:00 and does change today's part.
  EXPECT_TRUE(check_planning_edge(cal, night, {off("n", at(-1, 18), 13 * 60)}, late, PlanningEdge::Applies, 840).ok());
  EXPECT_FALSE(check_planning_edge(cal, night, {off("n", at(-1, 20), 12 * 60)}, late, PlanningEdge::Applies, 840).ok());
  EXPECT_TRUE(check_planning_edge(cal, {}, {}, late, PlanningEdge::Applies, 840).ok());
}

TEST_F(PlanningEdgeGuard, TheEdgeFollowsThePersonsOwnClock) {
  ASSERT_TRUE(cal.set_app_zone("UTC").ok());
  cal.set_person_zone("p1", "Asia/Bangkok");  // seven hours ahead, no daylight saving
  EXPECT_EQ(app_ms_to_person_ms(cal, "p1", at(0, 7)), at(0, 14));
  EXPECT_EQ(app_ms_to_person_ms(cal, "nobody", at(0, 7)), at(0, 7));
  const std::vector<Slot> row{off("l", at(0, 5), 60)};
  const std::vector<Slot> moved{off("l", at(0, 5), 120)};
  // 06:59 on the app's UTC clock is 13:59 in Bangkok, and 07:01 is 14:01, so the same 840 falls
  // between the two calls.
  EXPECT_TRUE(check_planning_edge(cal, row, moved, at(0, 6, 59), PlanningEdge::Applies, 840).ok());
  EXPECT_FALSE(check_planning_edge(cal, row, moved, at(0, 7, 1), PlanningEdge::Applies, 840).ok());
}

class DayOfflineWindows : public EngineTest {};

// The evening is cut at midnight from 8 hours to 4, work slot A is left out, and the result is in
// start order although the row isn't. Asked from 06:00, the morning keeps one hour at offset 0,
// and 20:00 becomes offset 14 hours.
TEST_F(DayOfflineWindows, ClipsToTheDayAndCountsFromTheInstant) {
  const std::vector<Slot> row{off("e", at(0, 20), 8 * 60), off("m", at(0, 0), 7 * 60), slot("A", at(0, 9), 60),
                              off("l", at(0, 12), 60)};
  EXPECT_EQ(day_offline_windows(cal, row, at(0, 0)),
            (OfflineTemplate{{Duration(0), 7 * kHour}, {12 * kHour, kHour}, {20 * kHour, 4 * kHour}}));
  EXPECT_EQ(day_offline_windows(cal, row, at(0, 6)),
            (OfflineTemplate{{Duration(0), kHour}, {6 * kHour, kHour}, {14 * kHour, 4 * kHour}}));
  EXPECT_TRUE(day_offline_windows(cal, {}, at(0, 0)).empty());
}

class OfflineNeighboursOf : public EngineTest {};

TEST_F(OfflineNeighboursOf, FindsTouchingOfflineSlotsOfTheSameDayOnly) {
  const std::vector<Slot> row{off("prev-day", at(-1, 20), 4 * 60), off("m", at(0, 0), 7 * 60),
                              slot("A", at(0, 7), 60), off("l", at(0, 12), 60), off("l2", at(0, 13), 30),
                              off("e", at(0, 20), 4 * 60), off("next-day", at(1, 0), 60)};
  EXPECT_EQ(offline_neighbours(cal, row, "l"), (OfflineNeighbours{std::nullopt, "l2"}));
  EXPECT_EQ(offline_neighbours(cal, row, "l2"), (OfflineNeighbours{"l", std::nullopt}));
  // The morning touches prev-day at midnight and A at 07:00. Neither counts: one belongs to
  // another day, the other isn't Offline.
  EXPECT_EQ(offline_neighbours(cal, row, "m"), (OfflineNeighbours{}));
  EXPECT_EQ(offline_neighbours(cal, row, "e"), (OfflineNeighbours{}));
  EXPECT_EQ(offline_neighbours(cal, row, "A"), (OfflineNeighbours{}));
  EXPECT_EQ(offline_neighbours(cal, row, "missing"), (OfflineNeighbours{}));
}

}  // namespace
}  // namespace tidemarrow
