/*
 * Tests two ways of changing the order and times of a row against a stored set of slots.
 * Reordering takes ids and packs the slots one after another, while restoring a train writes the
 * times it is handed without packing. The helpers turn each result into one text, and the tests
 * then read the stored slots back to see what was written or left alone.
 */
#include "ops/slots/reorder_slots.hh"

#include <gtest/gtest.h>

#include "support/slot_command_fixture.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

class ReorderSlotsTest : public SlotCommandTest {
 protected:
  void SetUp() override {
    // The row has gaps from 10:00 to 11:00 and from 12:00 to 14:00, so packing visibly moves B and
    // C even when the order stays the same.
    put_all({slot_at("A", at_d(9), kHourMs), slot_at("B", at_d(11), kHourMs), slot_at("C", at_d(14), kHourMs)});
    sql("UPDATE slots SET sort_order = CASE id WHEN 'A' THEN 0 WHEN 'B' THEN 1 ELSE 2 END");
  }
  std::string reorder(const std::vector<std::string>& ids, std::string_view row_id = "row-P") {
    auto answer = db_reorder_slots(state(), row_id, ids, nobody_signed_in(), clocks());
    return answer.ok() ? "(reordered)" : answer.error_text();
  }
  // A train entry as its command arguments write it: {id, startAt, endAt, durationMs, sortOrder}.
  struct Sent {
    std::string id, start_at, end_at;
    std::int64_t duration_ms, sort_order;
  };
  // Both time texts are parsed here, so an unreadable one reaches the operation as whatever
  // time_of_text makes of it.
  std::string restore(const std::vector<Sent>& sent) {
    std::vector<RestoreSlotUpdate> updates;
    for (const Sent& u : sent) {
      updates.push_back({u.id, time_of_text(u.start_at), time_of_text(u.end_at), Duration(u.duration_ms), u.sort_order});
    }
    auto answer = db_restore_train_slots(state(), updates, nobody_signed_in(), std::nullopt, clocks());
    return answer.ok() ? "(restored)" : answer.error_text();
  }
};

TEST_F(ReorderSlotsTest, TheSameOrderClosesTheGaps) {
  EXPECT_EQ(reorder({"A", "B", "C"}), "(reordered)");
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"09:00-10:00 A pending", "10:00-11:00 B pending",
                                                        "11:00-12:00 C pending"}));
}

TEST_F(ReorderSlotsTest, TheLastFirstIsPackedFromTheFormerFirstStart) {
  // The row keeps its earliest start, 09:00, as the anchor: C moves there from 14:00, and A and B
  // follow without gaps.
  EXPECT_EQ(reorder({"C", "A", "B"}), "(reordered)");
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"09:00-10:00 C pending", "10:00-11:00 A pending",
                                                        "11:00-12:00 B pending"}));
  EXPECT_EQ(stored("C")->sort_order, 0);
  EXPECT_EQ(stored("B")->sort_order, 2);
}

TEST_F(ReorderSlotsTest, PayloadErrorsWriteNothing) {
  // The last case has both an unknown and a repeated id and answers with the unknown one, so that
  // check takes precedence. {"A", "A", "C"} has the right count, so counting alone would not
  // refuse it.
  const struct {
    std::vector<std::string> ids;
    const char* answer;
  } cases[] = {
      {{"A", "B"}, "Invalid reorder payload"},
      {{"A", "B", "C", "A"}, "Invalid reorder payload"},
      {{"A", "A", "C"}, "Invalid reorder payload"},
      {{"A", "B", "Z"}, "Unknown slot id"},
      {{"Z", "A", "A"}, "Unknown slot id"},
  };
  const std::size_t lines = error_log_lines();
  for (const auto& c : cases) EXPECT_EQ(reorder(c.ids), c.answer);
  // Each refused call adds exactly one line to the error log.
  EXPECT_EQ(error_log_lines(), lines + std::size(cases));
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"09:00-10:00 A pending", "11:00-12:00 B pending",
                                                        "14:00-15:00 C pending"}));
  EXPECT_FALSE(updated_at());
}

TEST_F(ReorderSlotsTest, AnEmptyRowWithAnEmptyListStampsOnly) {
  EXPECT_EQ(reorder({}, "row-empty"), "(reordered)");
  EXPECT_TRUE(updated_at());
}

TEST_F(ReorderSlotsTest, AFailedSaveWritesNothing) {
  // The trigger fails only the update of C. Had the rest been kept, A would start at 10:00 and B
  // would have sort_order 0.
  sql("CREATE TRIGGER no_move BEFORE UPDATE OF start_at ON slots WHEN new.id = 'C' "
      "BEGIN SELECT RAISE(ABORT, 'boom'); END");
  EXPECT_EQ(reorder({"B", "A", "C"}), "boom");
  EXPECT_EQ(testing::text_of(stored("A")->start_at), text_d(9));
  EXPECT_EQ(stored("B")->sort_order, 1);
}

TEST_F(ReorderSlotsTest, RestoreTrainWritesTimesAndLengthsAsGiven) {
  // A length of 0 is raised to 15 minutes, and the end follows from the length, not from the end
  // text sent. B's 17:00 at +01:00 is 16:00 UTC, so both slots start together and are not packed
  // apart. The id `gone` matches no slot and is skipped without an error.
  EXPECT_EQ(restore({{"A", text_d(16), "ignored", 0, 7}, {"B", "2030-01-08T17:00:00+01:00", "", kHourMs, 8},
                     {"gone", text_d(1), "", kHourMs, 0}}),
            "(restored)");
  const Slot a = *stored("A");
  EXPECT_EQ(brief(a), "16:00-16:15 A pending");
  EXPECT_EQ(testing::text_of(a.end_at), text_d(16, 15));
  EXPECT_EQ(a.sort_order, 7);
  EXPECT_EQ(testing::text_of(stored("B")->start_at), text_d(16));
  EXPECT_TRUE(updated_at());
}

TEST_F(ReorderSlotsTest, RestoreTrainWithABadStartStoresNone) {
  // The bad start comes last, so the unchanged A and B show that valid entries ahead of it are not
  // stored either.
  EXPECT_EQ(restore({{"A", text_d(16), "", kHourMs, 0}, {"B", text_d(17), "", kHourMs, 1},
                     {"C", "not a date", "", kHourMs, 2}}),
            "Invalid slot time");
  EXPECT_EQ(testing::text_of(stored("A")->start_at), text_d(9));
  EXPECT_EQ(testing::text_of(stored("B")->start_at), text_d(11));
  EXPECT_FALSE(updated_at());
}

}  // namespace
}  // namespace tidemarrow::db
