/*
 * Sends edits of Offline slots through the full slot update, with a database, a calendar and the
 * Offline relay, and then reads the stored row back. The edits are a new length, a dragged edge
 * and a move of a middle slot. Two rules meet here: time given to one Offline slot is taken from
 * another, and today's Offline is frozen once the planning edge has passed on the person's own
 * clock. Each test passes its own current time, which decides whether day D counts as today.
 */
#include "ops/offline/offline_update_roads.hh"

#include <gtest/gtest.h>

#include "ops/offline/offline_relay.hh"
#include "ops/slots/update_slot.hh"
#include "store/meta_keys.hh"
#include "support/slot_command_fixture.hh"
#include "support/test_calendar.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

// Rows are named after the person, so slots of two people land in separate rows.
Slot offline_at(std::string id, ZonedMs start_ms, std::int64_t length_ms, std::string person = "P") {
  Slot s = slot_at(std::move(id), start_ms, length_ms, SlotStatus::Blocked);
  s.assignee_id = person;
  s.row_id = "row-" + person;
  s.title = "Offline";
  s.delta = "lunch";  // the save sets the kind by position
  return s;
}

// Day D with a morning 00-09, a lunch 12-14 and an evening 18-24.
std::vector<Slot> framed_day(std::string person = "P", int days = 0) {
  return {offline_at("m-" + person, at_d(0, 0, days), 9 * kHourMs, person),
          offline_at("l-" + person, at_d(12, 0, days), 2 * kHourMs, person),
          offline_at("e-" + person, at_d(18, 0, days), 6 * kHourMs, person)};
}

class OfflineRoadsTest : public SlotCommandTest {
 protected:
  // The claim defaults to NotHeld, so a test that needs the admin right has to say so.
  Result<TimelineSnapshot> update(std::string_view id, const UpdateSlotPatch& patch, ZonedMs now_ms,
                                  AdminClaim admin = AdminClaim::NotHeld) {
    return db_update_slot(state(), id, patch, admin, nobody_signed_in(), now_ms, offline_relay(), clocks());
  }
  std::string refusal(std::string_view id, const UpdateSlotPatch& patch, ZonedMs now_ms,
                      AdminClaim admin = AdminClaim::NotHeld) {
    auto answer = update(id, patch, now_ms, admin);
    // An unexpected success gives a marker text, so the comparison fails with a readable
    // difference and error_text isn't asked of a successful result.
    return answer.ok() ? std::string("(accepted)") : answer.error_text();
  }
  // "HH:MM-HH:MM id status kind" of the row, in stored order.
  std::vector<std::string> kinds(std::string_view row_id) {
    std::vector<std::string> out;
    for (const Slot& s : row(row_id)) out.push_back(brief(s) + (s.delta.empty() ? "" : " " + s.delta));
    return out;
  }
  // This helper and the next two fill in only the fields of one kind of edit and leave the rest of
  // the patch at its defaults, so the update sees a single request.
  static UpdateSlotPatch resize(std::int64_t ms) {
    UpdateSlotPatch p;
    p.duration_ms = Duration(ms);
    return p;
  }
  static UpdateSlotPatch edge(std::string side, ZonedMs at) {
    UpdateSlotPatch p;
    p.edge = std::move(side);
    p.edge_ms = at;
    return p;
  }
  static UpdateSlotPatch middle_to(ZonedMs at) {
    UpdateSlotPatch p;
    p.tail_start_at = at;
    return p;
  }
};

// Seen from here, day D is tomorrow, so the planning edge doesn't get in the way of tests about
// the edits themselves.
const ZonedMs kDayBefore = at_d(10, 0, -1);

TEST_F(OfflineRoadsTest, ResizingTheMorningTakesTheTimeFromTheEvening) {
  put_all({offline_at("m", at_d(0), 7 * kHourMs), offline_at("e", at_d(17), 7 * kHourMs)});
  // 27,000,000 ms is 7.5 hours. The morning gains 30 minutes and the evening starts 30 minutes
  // later, so the day keeps its 14 Offline hours.
  ASSERT_TRUE(update("m", resize(27'000'000), kDayBefore).ok());
  EXPECT_EQ(kinds("row-P"), (std::vector<std::string>{"00:00-07:30 m blocked morning",
                                                      "17:30-00:00+1 e blocked evening"}));
}

TEST_F(OfflineRoadsTest, TheMorningsRightEdgePushesWorkAndShortensTheLunch) {
  put_all(framed_day());
  put(slot_at("W", at_d(9), 30 * kMinuteMs));
  // The morning gains the hour 09:00-10:00. W moves out of it to 10:00, and the lunch pays by
  // starting at 13:00 instead of 12:00, while the evening stays whole.
  ASSERT_TRUE(update("m-P", edge("right", at_d(10)), kDayBefore).ok());
  EXPECT_EQ(kinds("row-P"), (std::vector<std::string>{"00:00-10:00 m-P blocked morning", "10:00-10:30 W pending",
                                                      "13:00-14:00 l-P blocked lunch",
                                                      "18:00-00:00+1 e-P blocked evening"}));
}

TEST_F(OfflineRoadsTest, TheOuterEdgesOfTheDayDoNotMove) {
  put_all(framed_day());
  // The whole row is kept for comparison, to show that a refused edit leaves nothing half done.
  const std::vector<Slot> before = row("row-P");
  EXPECT_EQ(refusal("m-P", edge("left", at_d(1)), kDayBefore),
            "A morning Offline starts at the day start: its left edge can't move");
  EXPECT_EQ(refusal("e-P", edge("right", at_d(23)), kDayBefore),
            "An evening Offline ends at the next day start: its right edge can't move");
  EXPECT_EQ(row("row-P"), before);
}

TEST_F(OfflineRoadsTest, AMiddleDeltaMovesAsAWhole) {
  put_all(framed_day());
  // 14:10 goes to the nearest quarter hour, 14:15, and the length of two hours is kept.
  ASSERT_TRUE(update("l-P", middle_to(at_d(14, 10)), kDayBefore).ok());
  EXPECT_EQ(brief(*stored("l-P")), "14:15-16:15 l-P blocked");
  EXPECT_EQ(refusal("m-P", middle_to(at_d(2)), kDayBefore), "Only a middle Delta can be moved");
}

// All three kinds of edit are refused at 14:30. Passing the edge takes the request in the patch
// together with a claim that was found held; by_admin alone changes nothing, and the stored length
// stays at two hours.
TEST_F(OfflineRoadsTest, AfterThePlanningEdgeTodaysOfflineStaysUnlessAnAdminAsks) {
  put_all(framed_day());
  const ZonedMs after_edge = at_d(14, 30);
  const std::string frozen = "After the planning edge, today's Offline slots can't be changed";

  EXPECT_EQ(refusal("l-P", resize(kHourMs), after_edge), frozen);
  EXPECT_EQ(refusal("l-P", middle_to(at_d(15)), after_edge), frozen);
  EXPECT_EQ(refusal("m-P", edge("right", at_d(10)), after_edge), frozen);
  UpdateSlotPatch claimed = resize(kHourMs);
  claimed.by_admin = true;
  // A claim the rights found not held: refused as without it.
  EXPECT_EQ(refusal("l-P", claimed, after_edge, AdminClaim::NotHeld), frozen);
  EXPECT_EQ(stored("l-P")->duration_ms.ms(), 2 * kHourMs);

  ASSERT_TRUE(update("l-P", claimed, after_edge, AdminClaim::Held).ok());
  EXPECT_EQ(stored("l-P")->duration_ms.ms(), kHourMs);
  // Before the edge the same edit needs no right.
  ASSERT_TRUE(update("l-P", resize(90 * kMinuteMs), at_d(13, 59)).ok());
  EXPECT_EQ(stored("l-P")->duration_ms.ms(), 90 * kMinuteMs);
}

TEST_F(OfflineRoadsTest, TomorrowsOfflineChangesAfterTodaysEdge) {
  put_all(framed_day("P", 1));
  // It is 20:00 on day D, well past the edge, but the slots lie on the day after and stay open to
  // change.
  ASSERT_TRUE(update("l-P", resize(kHourMs), at_d(20)).ok());
  EXPECT_EQ(stored("l-P")->duration_ms.ms(), kHourMs);
}

TEST_F(OfflineRoadsTest, ThePlanningEdgeIsReadOnThePersonsOwnClock) {
  // Tokyo is eight hours ahead of Madrid in January: 14:00 there is 06:00
  // of the app's clock.
  add_person("Q");
  sql("UPDATE assignees SET time_zone = 'Asia/Tokyo' WHERE id = 'P'");
  // The zone is set in the database row and in the test's calendar, so both sources agree.
  cal.set_person_zone("P", "Asia/Tokyo");
  put_all(framed_day("P"));
  put_all(framed_day("Q"));
  const ZonedMs morning = at_d(7);

  // 07:00 on the app's clock is 15:00 in Tokyo, so P is frozen while Q, who has no zone set here,
  // can still edit at the same instant. At 05:59 it is 13:59 in Tokyo and P's edit passes.
  EXPECT_EQ(refusal("l-P", resize(kHourMs), morning),
            "After the planning edge, today's Offline slots can't be changed");
  ASSERT_TRUE(update("l-Q", resize(kHourMs), morning).ok());
  EXPECT_EQ(stored("l-Q")->duration_ms.ms(), kHourMs);
  ASSERT_TRUE(update("l-P", resize(kHourMs), at_d(5, 59)).ok());
  EXPECT_EQ(stored("l-P")->duration_ms.ms(), kHourMs);
}

}  // namespace
}  // namespace tidemarrow::db
