/*
 * Drives db_move_slot against the fixture's database, with now fixed at D 10:05. move() turns
 * texts into a SlotDrop and runs the command; refusal_of() reduces the answer to one string, so
 * that tables can list accepted and refused moves side by side. The tests then read back the
 * stored slots, the row layouts and the number of error log lines, to show what a move wrote, what
 * a refusal left alone and which check answers first.
 */
#include "ops/slots/move_slot.hh"

#include <gtest/gtest.h>

#include "support/slot_command_fixture.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

class MoveSlotTest : public SlotCommandTest {
 protected:
  Result<TimelineSnapshot> move(std::string id, std::string start_at, std::string to = "P",
                                std::optional<std::string> row_id = std::nullopt,
                                std::optional<std::string> pointer_at = std::nullopt) {
    const std::optional<ZonedMs> pointer = pointer_at ? read_zoned_text(*pointer_at) : std::nullopt;
    const SlotDrop drop{std::move(id), std::move(to), time_of_text(start_at), pointer, std::move(row_id)};
    return db_move_slot(state(), drop, nobody_signed_in(), now_, clocks());
  }
  // The default drop at D 15:00 is later than now, so a refusal comes from the slot and not from
  // the drop time.
  std::string refusal_of(std::string id, std::string start_at = text_d(15)) {
    auto answer = move(std::move(id), std::move(start_at));
    return answer.ok() ? std::string("(accepted)") : answer.error_text();
  }

  ZonedMs now_ = at_d(10, 5);
};

TEST_F(MoveSlotTest, AnUnreadableStartIsRefusedBeforeTheLockAndNotLogged) {
  put(slot_at("A", at_d(11), kHourMs));
  const std::size_t lines = error_log_lines();
  EXPECT_EQ(refusal_of("A", "garbage"), "Invalid slot time");
  EXPECT_EQ(error_log_lines(), lines);
}

TEST_F(MoveSlotTest, AnUnknownPersonOrSlotIsRefusedAndLogged) {
  put(slot_at("A", at_d(11), kHourMs));
  const std::size_t lines = error_log_lines();
  auto to_nobody = move("A", text_d(12), "nobody");
  ASSERT_FALSE(to_nobody.ok());
  EXPECT_EQ(to_nobody.error_text(), "Person not found");
  EXPECT_EQ(error_log_lines(), lines + 1);
  EXPECT_EQ(refusal_of("ghost"), "This slot no longer exists");
  EXPECT_EQ(error_log_lines(), lines + 2);
}

TEST_F(MoveSlotTest, ThePastRule) {
  const ZonedMs midnight = at_d(0);
  // A start stored in a loose spelling is stored as written below; it reads
  // as its time, as everywhere else, where the past rule once took it for
  // the start of 1970.
  Slot loose = slot_at("loose", at_d(11), kHourMs);
  // The stored slot is judged here, since each drop goes to D 16:00. A slot that began before
  // midnight may move only while it still runs: "running" lasts until 09:00 tomorrow, "ended"
  // stopped at 09:00 today and is refused. One that began today may move even when it is over, as
  // 00:00-01:00 is, while a start one millisecond earlier is refused. "locked-past" gets the past
  // answer, so this rule comes before the lock on the slot.
  const struct {
    Slot slot;
    const char* answer;
  } cases[] = {
      {slot_at("running", at_d(9, 0, -1), 2 * 86'400'000LL, SlotStatus::Started), "(accepted)"},
      {slot_at("ended", at_d(8, 0, -1), at_d(9) - at_d(8, 0, -1)), "You can't change the past"},
      {slot_at("at-midnight", midnight, kHourMs), "(accepted)"},
      {slot_at("just-before", midnight - Duration(1), kHourMs), "You can't change the past"},
      {slot_at("zero-length", at_d(9, 0, -1), 0), "You can't change the past"},
      {loose, "(accepted)"},
      {locked_at("locked-past", at_d(9, 0, -1), kHourMs), "You can't change the past"},
  };
  for (const auto& c : cases) {
    sql("DELETE FROM slots");
    put(c.slot);
    // Written by SQL after put(), and only start_at: the end and the length stay as stored.
    if (c.slot.id == "loose") sql("UPDATE slots SET start_at = '2030-01-08 11:00:00 UTC' WHERE id = 'loose'");
    EXPECT_EQ(refusal_of(c.slot.id, text_d(16)), c.answer) << c.slot.id;
  }
}

// Today starts at the zoned midnight of now (D 10:05), as in the past rule:
// a drop earlier than now but today is fine, one before midnight is not.
TEST_F(MoveSlotTest, ADropBeforeTodayIsRefusedAndNothingIsStored) {
  add_person("Q");
  // Midnight itself belongs to today: 23:45 the day before is refused, 00:00 is accepted, and so
  // is 08:00 although now is 10:05. The rule is the same for a drop on another person.
  const struct {
    std::string to;
    std::string start_at;
    const char* answer;
  } cases[] = {
      {"P", text_d(23, 45, -1), "You can't change the past"},
      {"Q", text_d(23, 45, -1), "You can't change the past"},
      {"P", text_d(9, 0, -3), "You can't change the past"},
      {"P", text_d(0), "(accepted)"},
      {"Q", text_d(8), "(accepted)"},
      {"P", text_d(9, 0, 1), "(accepted)"},
  };
  for (const auto& c : cases) {
    sql("DELETE FROM slots");
    Slot a = slot_at("A", at_d(11), kHourMs);
    // A move that fails later can leave the estimate cleared, as with the person without rows
    // below; a true value lets the whole-slot comparison show that this refusal comes before that
    // write.
    a.estimate = true;
    put(a);
    const std::size_t lines = error_log_lines();
    auto answer = move("A", c.start_at, c.to);
    EXPECT_EQ(answer.ok() ? std::string("(accepted)") : answer.error_text(), c.answer) << c.to << " " << c.start_at;
    if (answer.ok()) {
      EXPECT_EQ(stored("A")->assignee_id, c.to) << c.start_at;
      continue;
    }
    EXPECT_EQ(*stored("A"), a) << "nothing changes: " << c.start_at;
    EXPECT_TRUE(row("row-Q").empty()) << c.start_at;
    EXPECT_EQ(error_log_lines(), lines + 1) << "a refusal after the lock is logged";
  }
}

TEST_F(MoveSlotTest, ProtectedSlotsAreRefusedInOrder) {
  Slot offline = slot_at("delta-1", at_d(13), kHourMs, SlotStatus::Blocked);
  // The delta sets these apart from a plain Blocked slot, which may move (see the next test).
  offline.delta = "lunch";
  Slot locked_offline = slot_at("delta-2", at_d(18), kHourMs, SlotStatus::Blocked);
  locked_offline.delta = "evening";
  locked_offline.locked = true;
  put_all({locked_at("L", at_d(11), kHourMs), slot_at("M", at_d(12), kHourMs, SlotStatus::Missed), offline,
           locked_offline});
  EXPECT_EQ(refusal_of("L"), "This slot is locked");
  EXPECT_EQ(refusal_of("M"), "A missed piece can't be moved");
  EXPECT_EQ(refusal_of("delta-2"), "This slot is locked");
  EXPECT_EQ(refusal_of("delta-1"), "Offline slots stay in place");
}

TEST_F(MoveSlotTest, UnlockedFixedWorkOfTodayMayMove) {
  for (SlotStatus status : {SlotStatus::Done, SlotStatus::Blocked, SlotStatus::Reserved}) {
    sql("DELETE FROM slots");
    // 09:00-10:00 is over by 10:05, yet the slot may move because it began today.
    put(slot_at("A", at_d(9), kHourMs, status));
    EXPECT_EQ(refusal_of("A", text_d(15)), "(accepted)") << status_name(status);
    EXPECT_EQ(testing::text_of(stored("A")->start_at), text_d(15));
  }
}

TEST_F(MoveSlotTest, AMoveWithinTheRowPlacesTheSlotAtTheDropAndReplansTheRow) {
  put_all({slot_at("A", at_d(11), kHourMs), slot_at("B", at_d(12), kHourMs)});
  sql("UPDATE slots SET sort_order = 1 WHERE id = 'B'");
  // The pointer at 11:10 lies inside A's hour; B still takes 11:00 and A is planned after it.
  ASSERT_TRUE(move("B", text_d(11), "P", "row-P", text_d(11, 10)).ok());
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"11:00-12:00 B pending", "12:00-13:00 A pending"}));
  EXPECT_EQ(stored("B")->row_id, "row-P");
}

TEST_F(MoveSlotTest, AnUnreadablePointerIsThePointerAtTheStart) {
  put_all({slot_at("A", at_d(11), kHourMs), slot_at("B", at_d(12), kHourMs)});
  sql("UPDATE slots SET sort_order = 1 WHERE id = 'B'");
  ASSERT_TRUE(move("B", text_d(11), "P", std::nullopt, "not a time").ok());
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"11:00-12:00 B pending", "12:00-13:00 A pending"}));
}

TEST_F(MoveSlotTest, AMoveToAnotherRowRenumbersTheOldRowWithoutReplanningIt) {
  add_row("row-P-2", "P", 1);
  put_all({slot_at("A", at_d(11), kHourMs), slot_at("B", at_d(12), kHourMs), slot_at("C", at_d(15), kHourMs)});
  // Numbers that start at 5, with a gap once B leaves, make the renumbering to 0 and 1 visible.
  sql("UPDATE slots SET sort_order = CASE id WHEN 'A' THEN 5 WHEN 'B' THEN 6 ELSE 7 END");
  ASSERT_TRUE(move("B", text_d(9), "P", "row-P-2").ok());
  EXPECT_EQ(layout("row-P-2"), (std::vector<std::string>{"09:00-10:00 B pending"}));
  // C keeps 15:00 although the time from 12:00 is free, which shows that the old row is not
  // planned again.
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"11:00-12:00 A pending", "15:00-16:00 C pending"}));
  EXPECT_EQ(stored("A")->sort_order, 0);
  EXPECT_EQ(stored("C")->sort_order, 1);
}

TEST_F(MoveSlotTest, ARowOfAnotherPersonOrOfNobodyMeansTheFirstRow) {
  // Sort order -1 puts this row before row-P, so the first row is not the one A starts in.
  add_row("row-P-0", "P", -1);
  add_person("Q");
  put(slot_at("A", at_d(11), kHourMs));
  ASSERT_TRUE(move("A", text_d(9), "P", "row-Q").ok());
  EXPECT_EQ(stored("A")->row_id, "row-P-0");
  ASSERT_TRUE(move("A", text_d(10), "P", "no-such-row").ok());
  EXPECT_EQ(stored("A")->row_id, "row-P-0");
}

TEST_F(MoveSlotTest, APersonWithoutRowsGivesNoRowsAndTheEstimateStaysCleared) {
  {
    // The inner scope gives the lock back before put() and move() use the state. Plain SQL adds R
    // without a row.
    auto held = state().lock();
    ASSERT_TRUE(held.conn()
                    .execute("INSERT INTO assignees (id, name, avatar_color, sort_order) VALUES ('R', 'R', '#000', 9)")
                    .ok());
  }
  Slot a = slot_at("A", at_d(11), kHourMs);
  a.estimate = true;
  put(a);
  auto answer = move("A", text_d(12), "R");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error_text(), "No rows");
  // The cleared estimate is stored before the missing row is noticed, and the refusal does not
  // undo it; the start stays as it was.
  EXPECT_FALSE(stored("A")->estimate);
  EXPECT_EQ(testing::text_of(stored("A")->start_at), text_d(11));
}

TEST_F(MoveSlotTest, AFailedSaveRollsTheMoveBack) {
  add_row("row-P-2", "P", 1);
  put_all({slot_at("A", at_d(11), kHourMs), locked_at("L", at_d(9), kHourMs)});
  sql("UPDATE slots SET row_id = 'row-P-2' WHERE id = 'L'");
  // Fails the move late, when A is numbered in its new row. ABORT undoes only the statement that
  // hit the trigger, so whatever the move wrote before it must go with the transaction's rollback;
  // the checks below look for A's old row and start.
  sql("CREATE TRIGGER no_renumber BEFORE UPDATE OF sort_order ON slots WHEN new.id = 'A' AND new.row_id = 'row-P-2' "
      "BEGIN SELECT RAISE(ABORT, 'boom'); END");
  auto answer = move("A", text_d(9, 30), "P", "row-P-2");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error_text(), "boom");
  EXPECT_EQ(stored("A")->row_id, "row-P");
  EXPECT_EQ(testing::text_of(stored("A")->start_at), text_d(11));
}

}  // namespace
}  // namespace tidemarrow::db
