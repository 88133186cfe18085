// Giving a done Asana task back: the return task laid in the done slot's row
// with its new due date, and its removal when Asana refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/asana/asana_import_db.hh"
#include "support/slot_command_fixture.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

// Exercises giving a done Asana slot back, which adds a new return task to the same row and leaves
// the done slot as history. The constructor stores that done slot, give_back() runs the command on
// it, and pieces_of() collects the return task it created. The refusals are checked one condition
// at a time. drop_return_pieces is the way back when Asana declines, and it works on the task id
// that give_back() returned.
class GiveBackTest : public SlotCommandTest {
 protected:
  GiveBackTest() {
    Slot done = slot_at("done", at_d(8), kHourMs, SlotStatus::Done);
    done.asana_gid = "t1";
    done.asana_path = "Launch";
    done.description = "<p>notes</p>";
    // The three dates all differ, so a test can tell which one a return task took over. Day 0 is
    // 2030-01-08, so the deadline is midnight at the end of 2030-01-05.
    done.asana_due = "2030-01-05";
    done.due_prev = "2030-01-04";
    done.deadline_at = Deadline(at_d(0, 0, -2));
    put(done);
    // A recognisable value, to show later that the done slot keeps it and the return task does not
    // inherit it.
    sql("UPDATE slots SET done_at = 42 WHERE id = 'done'");
  }
  Result<ReturnedTask> give_back(std::string id = "done", ZonedMs now_ms = at_d(10, 5)) {
    return db_asana_return_done(state(), id, now_ms, nobody_signed_in(), clocks());
  }
  std::vector<Slot> pieces_of(const std::string& task_id) {
    std::vector<Slot> out;
    for (const Slot& s : row("row-P")) {
      // A task may be split: its first piece carries the task id itself, the others name it in
      // part_of.
      if (s.id == task_id || s.part_of == task_id) out.push_back(s);
    }
    return out;
  }
};

TEST_F(GiveBackTest, AReturnTaskOfOneHourCarriesTheNewDueDateAndTheDoneSlotStaysDone) {
  auto given = give_back();
  ASSERT_TRUE(given.ok()) << given.error_text();
  EXPECT_EQ(given->due_date, "2030-01-08");  // 10:15-11:15 today

  const std::vector<Slot> pieces = pieces_of(given->return_task_id);
  // Has to stop the test on a mismatch, because pieces[0] is read next.
  ASSERT_EQ(pieces.size(), 1u);
  const Slot& r = pieces[0];
  EXPECT_EQ(r.status, SlotStatus::Return);
  EXPECT_EQ(r.duration_ms.ms(), kHourMs);
  EXPECT_EQ(r.title, "Task done");
  EXPECT_EQ(r.description, "<p>notes</p>");
  EXPECT_EQ(r.asana_gid, "t1");
  EXPECT_EQ(r.asana_path, "Launch");
  EXPECT_EQ(r.asana_due, "2030-01-08");
  // The deadline is the end of the due day, so due 2030-01-08 gives midnight at the start of
  // 2030-01-09.
  EXPECT_EQ(testing::text_of(r.deadline_at), "2030-01-09T00:00:00.000Z");
  // The previous due date is the done slot's asana_due, 2030-01-05, and not its own due_prev of
  // 2030-01-04.
  EXPECT_EQ(r.due_prev, "2030-01-05");
  EXPECT_EQ(integer("SELECT done_at FROM slots WHERE id = ?1", r.id), 0);

  const Slot done = *stored("done");
  EXPECT_EQ(done.status, SlotStatus::Done);
  // The new due date goes to the return task alone; the done slot keeps its dates and its done_at.
  EXPECT_EQ(done.asana_due, "2030-01-05");
  EXPECT_EQ(done.due_prev, "2030-01-04");
  EXPECT_EQ(testing::text_of(done.deadline_at), text_d(0, 0, -2));
  EXPECT_EQ(integer("SELECT done_at FROM slots WHERE id = ?1", "done"), 42);

  // Given back once, it is open again in its row.
  EXPECT_EQ(give_back().error_text(), "This task is already open again");
}

TEST_F(GiveBackTest, AnEndAtMidnightBelongsToTheDayBefore) {
  // One hour from 23:00 ends at 00:00 on 2030-01-09. Taking the date of that instant would give a
  // due date one day late.
  auto given = give_back("done", at_d(23));  // 23:00-24:00
  ASSERT_TRUE(given.ok()) << given.error_text();
  EXPECT_EQ(given->due_date, "2030-01-08");
  const std::vector<Slot> pieces = pieces_of(given->return_task_id);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(testing::text_of(pieces[0].end_at), text_d(0, 0, 1));
  // End and deadline are the same instant here, so the piece still finishes within its due day.
  EXPECT_EQ(testing::text_of(pieces[0].deadline_at), text_d(0, 0, 1));
}

TEST_F(GiveBackTest, OnlyADoneLinkedSlotInARowCanBeGivenBackAndEveryRefusalIsLogged) {
  Slot unlinked = slot_at("unlinked", at_d(12), kHourMs, SlotStatus::Done);
  Slot pending = slot_at("pending", at_d(13), kHourMs);
  pending.asana_gid = "t2";
  put_all({unlinked, pending});
  // Done and linked, so the empty row_id is the only thing left to refuse.
  sql("INSERT INTO slots (id, assignee_id, row_id, sort_order, status, title, duration_ms, start_at, end_at, "
      "asana_gid) VALUES ('rowless', 'P', '', 0, 'done', 'x', 3600000, '" +
      text_d(14) + "', '" + text_d(15) + "', 't3')");
  struct Case {
    const char* id;
    const char* refusal;
  };
  // Each slot fails one condition: unlinked has no gid, pending is not done, rowless has no row. A
  // missing slot gets its own message.
  for (const Case& c :
       {Case{"missing", "This slot no longer exists"}, Case{"unlinked", "Only a done Asana slot can be given back"},
        Case{"pending", "Only a done Asana slot can be given back"},
        Case{"rowless", "Only a done Asana slot can be given back"}}) {
    // Taken anew for each case, so every refusal must add exactly one line.
    const std::size_t before = error_log_lines();
    auto refused = give_back(c.id);
    ASSERT_FALSE(refused.ok()) << c.id;
    EXPECT_EQ(refused.error_text(), c.refusal) << c.id;
    EXPECT_EQ(error_log_lines(), before + 1) << c.id;
    EXPECT_NE(last_error_log_line().find(std::string("[db] ") + c.refusal), std::string::npos);
  }
}

TEST_F(GiveBackTest, OnlyAnOpenPieceOfTheTaskInTheSameRowBlocksIt) {
  add_person("Q");
  // Open and of the same task, but in row-Q, so it does not count against a give-back in row-P.
  Slot other_row = slot_at("other-row", at_d(9), kHourMs, SlotStatus::Started);
  other_row.assignee_id = "Q";
  other_row.row_id = "row-Q";
  other_row.asana_gid = "t1";
  // In the right row, but blocked does not count as open.
  Slot blocked = slot_at("blocked", at_d(12), kHourMs, SlotStatus::Blocked);
  blocked.asana_gid = "t1";
  put_all({other_row, blocked});
  ASSERT_TRUE(give_back().ok());
}

TEST_F(GiveBackTest, DroppingTheReturnTaskRemovesOnlyPiecesStillWaiting) {
  auto given = give_back();
  ASSERT_TRUE(given.ok()) << given.error_text();
  const std::string id = given->return_task_id;
  add_comment("c-return", id);
  ASSERT_TRUE(drop_return_pieces(state(), id, nobody_signed_in(), clocks()).ok());
  EXPECT_TRUE(pieces_of(id).empty());
  EXPECT_FALSE(comment_slot("c-return"));
  // The done slot shares the gid t1 but is no piece of the return task, so it stays.
  EXPECT_TRUE(stored("done"));

  // Begun meanwhile: the piece and what was written on it stay.
  auto again = give_back();
  ASSERT_TRUE(again.ok()) << again.error_text();
  // Only the status changes, so that alone decides whether the piece and its comment are kept.
  sql("UPDATE slots SET status = 'started' WHERE id = '" + again->return_task_id + "'");
  add_comment("c-started", again->return_task_id);
  ASSERT_TRUE(drop_return_pieces(state(), again->return_task_id, nobody_signed_in(), clocks()).ok());
  EXPECT_EQ(pieces_of(again->return_task_id).size(), 1u);
  EXPECT_EQ(comment_slot("c-started"), again->return_task_id);

  // A task id without slots is answered as a success.
  EXPECT_TRUE(drop_return_pieces(state(), "no-such-task", nobody_signed_in(), clocks()).ok());
}

}  // namespace
}  // namespace tidemarrow::db
