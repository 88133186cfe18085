/*
 * Drives the undo of a delete against a test database: slots are stored or deleted,
 * db_restore_deleted_slots is called, and the rows, comments and meta entries are read back. The
 * cases fix what the undo overwrites, what it lays out again and what it leaves as stored. They
 * also fix that a failure undoes the whole call, and who becomes the author of a comment that is
 * made anew.
 */
#include "ops/slots/restore_deleted.hh"

#include <gtest/gtest.h>

#include "ops/slots/delete_slots.hh"
#include "support/slot_command_fixture.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

class RestoreDeletedTest : public SlotCommandTest {
 protected:
  // Sends the comments with their authors as given and nobody signed in; the last test calls the
  // command directly because it needs an acting person.
  Result<TimelineSnapshot> restore(const std::vector<Slot>& slots, const std::vector<SlotComment>& comments = {}) {
    return db_restore_deleted_slots(state(), slots, comments, nobody_signed_in(), CommentAuthors::AsSent, clocks());
  }
  static SlotComment comment(std::string id, std::string slot_id) {
    return SlotComment{std::move(id), std::move(slot_id), "P", "body", "2030-01-01T00:00:00.000Z", "Pat"};
  }
};

TEST_F(RestoreDeletedTest, TheCollectorsKeepListOrder) {
  Slot a = slot_at("a", ZonedMs(0), 0), b = slot_at("b", ZonedMs(0), 0), c = slot_at("c", ZonedMs(0), 0);
  b.row_id = "";
  c.row_id = "row-Q";
  EXPECT_EQ(collect_slot_ids({a, b, c}), (std::vector<std::string>{"a", "b", "c"}));
  // b has no row id and adds nothing, while c is passed twice and gives row-Q twice, so the result
  // can hold duplicates.
  EXPECT_EQ(collect_row_ids_of_slots({c, b, a, c}), (std::vector<std::string>{"row-Q", "row-P", "row-Q"}));
}

TEST_F(RestoreDeletedTest, UndoOfADeletedTaskBringsBackItsPiecesAndComments) {
  const std::vector<Slot> task = {slot_at("T", at_d(9), kHourMs), locked_at("L", at_d(10), kHourMs),
                                  piece(slot_at("T~11", at_d(11), kHourMs), "T")};
  put_all(task);
  add_comment("c1", "T~11");
  ASSERT_TRUE(db_delete_task(state(), "T", nobody_signed_in(), clocks()).ok());
  // Deleting T also took T~11, which names T as its task; the locked slot is not part of the task
  // and stays.
  ASSERT_EQ(layout("row-P"), (std::vector<std::string>{"10:00-11:00 L pending"}));

  ASSERT_TRUE(restore({task[0], task[2]}, {comment("c1", "T~11")}).ok());
  // The pinned pieces are joined and cut again around the locked slot, so
  // the later piece's id follows the new layout and its comment stays with
  // the task.
  const std::string later = "T~" + std::to_string(at_d(11).ms());
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"09:00-10:00 T pending", "10:00-11:00 L pending",
                                                        "11:00-12:00 " + later + " pending"}));
  EXPECT_EQ(stored(later)->part_of, "T");
  EXPECT_EQ(comment_slot("c1"), "T");
}

TEST_F(RestoreDeletedTest, AStoredSlotIsReplacedWholeAndUnsentColumnsTakeTheirDefaults) {
  Slot a = slot_at("A", at_d(9), kHourMs);
  put(a);
  a.title = "restored";
  // These three fields are set on the sent slot but read back as false, 0 and empty, while the
  // sent title does replace the stored one.
  a.estimate = true;
  a.missed = 3;
  a.due_prev = "2030-01-01T00:00:00.000Z";
  ASSERT_TRUE(restore({a}).ok());
  const Slot back = *stored("A");
  EXPECT_EQ(back.title, "restored");
  EXPECT_FALSE(back.estimate);
  EXPECT_EQ(back.missed, 0);
  EXPECT_EQ(back.due_prev, "");
}

TEST_F(RestoreDeletedTest, TheClearedFlagGoesOnlyWhenSlotsCome) {
  sql("INSERT INTO meta (key, value) VALUES ('slots_cleared', '1')");
  put(slot_at("A", at_d(9), kHourMs));
  ASSERT_TRUE(restore({}, {comment("c9", "A")}).ok());
  EXPECT_EQ(comment_slot("c9"), "A");
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE key = 'slots_cleared'"), 1);
  // A slot without a row id still counts as a slot sent: it is stored at 15:00 as given, and the
  // flag goes.
  Slot rowless = slot_at("R", at_d(15), kHourMs);
  rowless.row_id = "";
  ASSERT_TRUE(restore({rowless}).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE key = 'slots_cleared'"), 0);
  EXPECT_EQ(testing::text_of(stored("R")->start_at), text_d(15));
}

TEST_F(RestoreDeletedTest, NothingGivenStampsOnly) {
  ASSERT_FALSE(updated_at());
  ASSERT_TRUE(restore({}).ok());
  EXPECT_TRUE(updated_at());
}

TEST_F(RestoreDeletedTest, AFailedRelayoutLeavesNothingOfTheRestore) {
  put(slot_at("A", at_d(9), kHourMs));
  sql("INSERT INTO meta (key, value) VALUES ('slots_cleared', '1')");
  // The trigger aborts the write of the updated_at stamp, so the call fails with its text. The
  // slot X, its comment and the removal of the flag must then be undone together, which needs them
  // in one transaction with the stamp.
  sql("CREATE TRIGGER no_stamp BEFORE INSERT ON meta WHEN new.key = 'updated_at' "
      "BEGIN SELECT RAISE(ABORT, 'boom'); END");
  auto answer = restore({slot_at("X", at_d(12), kHourMs)}, {comment("c9", "X")});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error_text(), "boom");
  EXPECT_FALSE(stored("X"));
  EXPECT_FALSE(comment_slot("c9"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE key = 'slots_cleared'"), 1);
}

TEST_F(RestoreDeletedTest, ACommentMadeAnewCarriesTheRestoreMomentAndAStoredOneStaysAsStored) {
  put(slot_at("A", at_d(9), kHourMs));
  add_comment("kept", "A");
  add_person("Q");
  SlotComment forged = comment("kept", "A");
  forged.author_id = "Q";
  forged.body = "rewritten";
  forged.created_at = "2031-06-01T00:00:00.000Z";
  SlotComment back_dated = comment("new", "A");
  back_dated.created_at = "2020-01-01T00:00:00.000Z";
  // With Acting, the sent author P gives way to the signed-in Q and the 2020 date to the clock's
  // moment, but not for the stored comment: Q cannot rewrite what P wrote.
  ASSERT_TRUE(db_restore_deleted_slots(state(), {}, {forged, back_dated}, SlotActor::person("Q"),
                                       CommentAuthors::Acting, clocks())
                  .ok());
  const auto text = [&](std::string_view id) {
    auto held = state().lock();
    return held.conn()
        .query_one("SELECT author_id || '|' || body || '|' || created_at FROM comments WHERE id = ?1",
                   [](const Statement& row) { return row.text(0); }, id)
        .value();
  };
  EXPECT_EQ(text("kept"), "P|note|2030-01-01T00:00:00.000Z");
  EXPECT_EQ(text("new"), "Q|body|" + format_utc_stamp(clocks().utc()));
}

}  // namespace
}  // namespace tidemarrow::db
