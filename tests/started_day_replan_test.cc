/*
 * Replans a row around one task whose day is being started: replan_started_day gathers the task's
 * open pieces into one slot at the given moment and lays the other slots around it. dump writes
 * the resulting row as text, one line a slot, so an expected string shows times, ids and part
 * links together.
 */
#include "timeline/math/offline/started_day_replan.hh"

#include <gtest/gtest.h>

#include "offline_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_offline;

class ReplanStartedDay : public EngineTest {};

// 120 + 120 + 30 minutes make 4.5 hours from 09:00; Tuesday's piece is pulled in too.
TEST_F(ReplanStartedDay, GathersTheOpenPiecesIntoOneSlotAtTheStart) {
  const std::vector<Slot> row = numbered({slot("T", at(0, 10), 120), piece_of(slot("T~a", at(0, 13), 120), "T"),
                                          piece_of(slot("T~b", at(1, 9), 30), "T")});
  EXPECT_EQ(dump(replan_started_day(cal, holes, row, "T", at(0, 9))), "Mon 09:00-13:30 T pending\n");
}

// 60 minutes plus 15 for the piece of 10 end at 10:15, not 10:10.
TEST_F(ReplanStartedDay, AShortPieceCountsAQuarterHour) {
  const std::vector<Slot> row{slot("T", at(0, 10), 60), piece_of(slot("T~a", at(0, 13), 10), "T")};
  EXPECT_EQ(dump(replan_started_day(cal, holes, row, "T", at(0, 9))), "Mon 09:00-10:15 T pending\n");
}

// T~a at 12:00 is earlier than T~b at 15:00, though listed after it, so its id survives with 60 +
// 60 minutes.
TEST_F(ReplanStartedDay, ADonePieceStaysAndTheEarliestOpenPieceIsKept) {
  const std::vector<Slot> row = numbered({slot("T", at(0, 8), 60, SlotStatus::Done),
                                          piece_of(slot("T~b", at(0, 15), 60), "T"),
                                          piece_of(slot("T~a", at(0, 12), 60), "T")});
  EXPECT_EQ(dump(replan_started_day(cal, holes, row, "T", at(0, 10))),
            "Mon 08:00-09:00 T done\n"
            "Mon 10:00-12:00 T~a pending of T\n");
}

TEST_F(ReplanStartedDay, TheRestIsLaidOutAroundTheGatheredSlot) {
  const std::vector<Slot> row = numbered({slot("A", at(0, 8), 60), slot("T", at(0, 16), 180),
                                          off("e", at(0, 18), 6 * 60), slot("B", at(0, 10), 60)});
  // Gathered at 08:30, behind work already running: it follows that work and pushes the rest.
  EXPECT_EQ(dump(replan_started_day(cal, holes, row, "T", at(0, 8, 30))),
            "Mon 08:00-09:00 A pending\n"
            "Mon 09:00-12:00 T pending\n"
            "Mon 12:00-13:00 B pending\n"
            "Mon 18:00-Tue 00:00 e blocked lunch\n");
}

// T is done, so nothing moves to 08:00. Q ends at 10:00, where Q~1 begins, and the two become one
// slot.
TEST_F(ReplanStartedDay, WithoutOpenPiecesOnlyTouchingPiecesMerge) {
  const std::vector<Slot> row = numbered({slot("Q", at(0, 9), 60), piece_of(slot("Q~1", at(0, 10), 60), "Q"),
                                          slot("T", at(0, 12), 60, SlotStatus::Done)});
  EXPECT_EQ(dump(replan_started_day(cal, holes, row, "T", at(0, 8))),
            "Mon 09:00-11:00 Q pending\n"
            "Mon 12:00-13:00 T done\n");
}

}  // namespace
}  // namespace tidemarrow
