/*
 * Checks how a new slot gets its defaults, start, row and place in the order when db_create_slot
 * is called directly. Each test fills a request for the person "P", sometimes after putting other
 * slots in the way, and then reads the stored row back. Without an explicit start the command
 * searches for free time; with one it keeps that start and lets the slot be split by locked time.
 * The request's own "now" and the command's clock are separate inputs, and several tests set them
 * apart on purpose.
 */
#include "ops/slots/create_slot.hh"

#include <gtest/gtest.h>

#include "support/slot_command_fixture.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

class CreateSlotTest : public SlotCommandTest {
 protected:
  // `now` is the command's clock, 08:00 unless given; it is not copied into the request's now_ms.
  Result<TimelineSnapshot> create(NewSlotRequest request, ZonedMs now = at_d(8)) {
    return db_create_slot(state(), request, nobody_signed_in(), now, clocks());
  }
  // Leaves start, now, row and all of the partial unset, so each test states just the choices it
  // is about.
  static NewSlotRequest for_p() {
    NewSlotRequest request;
    request.assignee_id = "P";
    return request;
  }
  // The one slot of the row that is not in `known`.
  Slot only_slot(std::string_view row_id) {
    // With no slot, the expectation fails and an empty Slot is returned, so the test can go on
    // without reading the front of an empty list.
    const std::vector<Slot> slots = row(row_id);
    EXPECT_EQ(slots.size(), 1u);
    return slots.empty() ? Slot{} : slots.front();
  }
};

TEST_F(CreateSlotTest, WithoutLengthIsATwoHourPendingNewTaskAtTheNextQuarterFromNow) {
  NewSlotRequest request = for_p();
  // The request's 10:05 must win over the command's 07:00. The next quarter is 10:15, and the
  // default two hours end at 12:15.
  request.now_ms = at_d(10, 5);
  auto answer = create(request, at_d(7));
  ASSERT_TRUE(answer.ok()) << answer.error_text();

  const Slot made = only_slot("row-P");
  EXPECT_EQ(made.status, SlotStatus::Pending);
  EXPECT_EQ(made.title, "New task");
  EXPECT_EQ(made.description, "");
  EXPECT_EQ(made.duration_ms.ms(), 7'200'000);
  EXPECT_EQ(testing::text_of(made.start_at), text_d(10, 15));
  EXPECT_EQ(testing::text_of(made.end_at), text_d(12, 15));
  EXPECT_EQ(made.id.size(), 36u);
  EXPECT_EQ(made.sort_order, 0);
  ASSERT_EQ(answer->slots.size(), 1u);
  EXPECT_EQ(answer->slots.front().id, made.id);
}

TEST_F(CreateSlotTest, LengthsBelowAQuarterHourBecomeOne) {
  for (const std::int64_t asked : {1LL, 0LL, -5LL}) {
    SCOPED_TRACE(asked);
    // Keeps only_slot valid: each round must find exactly one slot in the row.
    sql("DELETE FROM slots");
    NewSlotRequest request = for_p();
    request.partial.duration_ms = Duration(asked);
    request.start_ms = at_d(9);
    ASSERT_TRUE(create(request).ok());
    EXPECT_EQ(only_slot("row-P").duration_ms.ms(), 900'000);
  }
}

// With now_ms unset, 13:50 of the command's clock rounds up to 14:00.
TEST_F(CreateSlotTest, WithoutNowTheSearchStartsAtTheCommandsClock) {
  ASSERT_TRUE(create(for_p(), at_d(13, 50)).ok());
  EXPECT_EQ(testing::text_of(only_slot("row-P").start_at), text_d(14));
}

// From 09:00 there is at most one free hour before "busy" at 10:00, too little for the default
// two. The search goes on to its end at 12:00 and doesn't shorten the new slot.
TEST_F(CreateSlotTest, TheSearchSkipsOccupiedTime) {
  put(slot_at("busy", at_d(10), 2 * kHourMs));
  ASSERT_TRUE(create(for_p(), at_d(9)).ok());
  const std::vector<Slot> slots = row("row-P");
  ASSERT_EQ(slots.size(), 2u);
  // Only the 11 characters of the times are compared, since the text after them holds a generated
  // id.
  EXPECT_EQ(brief(slots[1]).substr(0, 11), "12:00-14:00");
  EXPECT_EQ(slots[1].sort_order, 1);
}

// Three hours from 10:00 meet a locked hour at 11:00. The slot keeps its full length: one hour
// before the lock, and the other two from 12:00 to 14:00.
TEST_F(CreateSlotTest, AnExplicitStartIsCutAroundALockedSlot) {
  put(locked_at("L", at_d(11), kHourMs));
  NewSlotRequest request = for_p();
  request.start_ms = at_d(10);
  request.partial.duration_ms = Duration(3 * kHourMs);
  ASSERT_TRUE(create(request).ok());

  const std::vector<Slot> slots = row("row-P");
  ASSERT_EQ(slots.size(), 3u);
  const std::string x = slots[0].id;
  EXPECT_EQ(brief(slots[0]), "10:00-11:00 " + x + " pending");
  EXPECT_EQ(brief(slots[1]), "11:00-12:00 L pending");
  // A later piece is named after the first one: its id, "~" and the piece's own start in zoned
  // milliseconds. part_of then leads back to the first piece.
  const std::string later_piece = x + "~" + std::to_string(at_d(12).ms());
  EXPECT_EQ(brief(slots[2]), "12:00-14:00 " + later_piece + " pending");
  EXPECT_EQ(slots[2].part_of, x);
}

TEST_F(CreateSlotTest, ThePartialsChoicesAreKept) {
  NewSlotRequest request = for_p();
  request.partial.status = SlotStatus::Blocked;
  // An empty title is a choice and stays empty; "New task" is used only when no title is given.
  request.partial.title = "";
  request.partial.description = "<p>why</p>";
  request.partial.duration_ms = Duration(30 * kMinuteMs);
  request.start_ms = at_d(9);
  ASSERT_TRUE(create(request).ok());
  const Slot made = only_slot("row-P");
  EXPECT_EQ(made.status, SlotStatus::Blocked);
  EXPECT_EQ(made.title, "");
  EXPECT_EQ(made.description, "<p>why</p>");
  EXPECT_EQ(made.duration_ms.ms(), 30 * kMinuteMs);
}

TEST_F(CreateSlotTest, ARowOfThePersonIsUsedAnotherPersonsRowIsNot) {
  add_row("row-P-2", "P", 1);
  add_person("Q");
  NewSlotRequest request = for_p();
  request.start_ms = at_d(9);
  request.row_id = "row-P-2";
  ASSERT_TRUE(create(request).ok());
  EXPECT_EQ(row("row-P-2").size(), 1u);

  // Asking for another person's row is not an error. The slot lands in P's own "row-P" instead,
  // and Q's row stays empty.
  request.row_id = "row-Q";
  ASSERT_TRUE(create(request).ok());
  EXPECT_TRUE(row("row-Q").empty());
  ASSERT_EQ(row("row-P").size(), 1u);
  EXPECT_EQ(row("row-P").front().assignee_id, "P");
}

// A runs 10:00-11:00 and B 13:00-14:00. A start at 08:00 takes place 0 and moves A and B to 1 and
// 2; 11:00, just as A ends, takes 1; 15:00 takes 2. The column check joins values with ||, which
// gives NULL if one of them is NULL, so it also shows that none is stored as NULL.
TEST_F(CreateSlotTest, TheNewSlotTakesItsPlaceInTheRowsOrderAndIsStoredPlain) {
  struct Case {
    std::int64_t hour;
    std::int64_t new_place;
  };
  for (const Case& c : {Case{8, 0}, Case{11, 1}, Case{15, 2}}) {
    SCOPED_TRACE(c.hour);
    sql("DELETE FROM slots");
    put(slot_at("A", at_d(10), kHourMs));
    put(slot_at("B", at_d(13), kHourMs));
    // Sets B's place by hand, so that the new slot has a numbered order to fit into.
    sql("UPDATE slots SET sort_order = 1 WHERE id = 'B'");
    NewSlotRequest request = for_p();
    request.start_ms = at_d(c.hour);
    request.partial.duration_ms = Duration(kHourMs);
    ASSERT_TRUE(create(request).ok());

    const std::vector<Slot> slots = row("row-P");
    ASSERT_EQ(slots.size(), 3u);
    for (std::size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i].sort_order, static_cast<std::int64_t>(i));
    const Slot& made = slots[static_cast<std::size_t>(c.new_place)];
    EXPECT_NE(made.id, "A");
    EXPECT_NE(made.id, "B");
    EXPECT_EQ(made.start_at, at_d(c.hour));
    // Every column a new slot does not choose holds its default.
    EXPECT_EQ(text("SELECT asana_gid || '|' || deadline_at || '|' || asana_path || '|' || locked || '|' || "
                   "asana_modified_at || '|' || asana_due || '|' || part_of || '|' || asana_waiting || '|' || "
                   "done_at || '|' || delta || '|' || estimate || '|' || missed || '|' || due_prev || '|' || row_id "
                   "FROM slots WHERE id = ?1",
                   made.id),
              "|||0||||0|0||0|0||row-P");
  }
}

TEST_F(CreateSlotTest, APersonWithoutRowsGetsNoRowsAndALogLine) {
  // Earlier lines may already be in the log, so the test counts from here and expects exactly one
  // more.
  const std::size_t lines = error_log_lines();
  NewSlotRequest request;
  request.assignee_id = "nobody";
  auto answer = create(request);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error_text(), "No rows");
  EXPECT_EQ(error_log_lines(), lines + 1);
  EXPECT_NE(last_error_log_line().find("[db] No rows"), std::string::npos);
  EXPECT_EQ(count("SELECT COUNT(*) FROM slots"), 0);
}

}  // namespace
}  // namespace tidemarrow::db
