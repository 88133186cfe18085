// Removing the slots of Asana tasks that Asana deleted, the finished tasks
// the daily sweep asks about, and the sweep's stored day.

#include "ops/asana/asana_deleted_tasks_db.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ops/asana/asana_import_db.hh"
#include "support/slot_command_fixture.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

// Covers removing slots by task gid, listing the gids whose local work is finished, and storing
// the day of the last sweep. The deletion tests store linked and unlinked slots, run the deletion,
// and then look at slots, comments, row layout and the update stamp. A deletion is one unit: it
// either removes the whole batch and stamps the change, or leaves both as they were and logs the
// failure.
class DeletedAsanaTasksTest : public SlotCommandTest {
 protected:
  Slot linked(std::string id, std::string gid, ZonedMs start, SlotStatus status = SlotStatus::Pending) {
    Slot s = slot_at(std::move(id), start, kHourMs, status);
    s.asana_gid = std::move(gid);
    return s;
  }
  std::vector<std::string> finished() {
    auto gids = finished_asana_gids(state());
    EXPECT_TRUE(gids.ok()) << gids.error_text();
    // A failed query is reported above and yields an empty list here, so the result is never
    // dereferenced without a value.
    std::vector<std::string> sorted = gids.ok() ? *gids : std::vector<std::string>{};
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }
};

TEST_F(DeletedAsanaTasksTest, EverySlotOfTheGidGoesWithItsCommentsAndNothingElseMoves) {
  add_person("Q");
  // Done and in another person's row, to show that neither status nor row shields a slot from
  // removal.
  Slot on_q = linked("q1", "t1", at_d(9), SlotStatus::Done);
  on_q.assignee_id = "Q";
  on_q.row_id = "row-Q";
  put_all({linked("p1", "t1", at_d(9)), piece(linked("p2", "t1", at_d(11)), "p1"), on_q, linked("keep", "t2", at_d(13)),
           slot_at("plain", at_d(15), kHourMs)});
  add_comment("c1", "p1");
  add_comment("c2", "p2");
  add_comment("c-keep", "keep");

  // The empty gid and the unknown one match nothing, and t1 is still removed.
  auto snap = delete_asana_tasks(state(), {"t1", "", "never-stored"}, nobody_signed_in(), clocks());
  ASSERT_TRUE(snap.ok()) << snap.error_text();
  for (const char* id : {"p1", "p2", "q1"}) EXPECT_FALSE(stored(id)) << id;
  EXPECT_FALSE(comment_slot("c1"));
  EXPECT_FALSE(comment_slot("c2"));
  EXPECT_EQ(comment_slot("c-keep"), "keep");
  // The remaining slots keep their hours: nothing moves up into the freed 9:00 and 11:00.
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"13:00-14:00 keep pending", "15:00-16:00 plain pending"}));
  EXPECT_EQ(snap->slots.size(), 2u);
}

TEST_F(DeletedAsanaTasksTest, AnEmptyGidTouchesNoUnlinkedSlot) {
  put(slot_at("plain", at_d(9), kHourMs));
  {
    // This function works on a connection the caller has already locked. The block ends that lock
    // before stored() reads.
    auto held = state().lock();
    ASSERT_TRUE(delete_asana_task_slots(held.conn(), "").ok());
  }
  EXPECT_TRUE(stored("plain"));
}

TEST_F(DeletedAsanaTasksTest, AnEmptyListStillStampsAndAnswers) {
  ASSERT_FALSE(updated_at());
  ASSERT_TRUE(delete_asana_tasks(state(), {}, nobody_signed_in(), clocks()).ok());
  EXPECT_TRUE(updated_at());
}

TEST_F(DeletedAsanaTasksTest, AFailingDeletionKeepsTheWholeBatchAndIsLogged) {
  put_all({linked("a", "t1", at_d(9)), linked("b", "t2", at_d(11))});
  // A trigger stands in for a database that refuses the second deletion.
  sql("CREATE TRIGGER refuse BEFORE DELETE ON slots WHEN OLD.asana_gid = 't2' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const std::size_t log_before = error_log_lines();
  auto failed = delete_asana_tasks(state(), {"t1", "t2"}, nobody_signed_in(), clocks());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error_text(), "refused");
  // Slot a belongs to t1, which the trigger lets through, so its survival shows that the first
  // deletion was undone with the second.
  EXPECT_TRUE(stored("a"));
  // put_all writes no stamp, so one found here would have come from the failed batch.
  EXPECT_FALSE(updated_at());
  EXPECT_EQ(error_log_lines(), log_before + 1);
}

TEST_F(DeletedAsanaTasksTest, ATaskIsFinishedWhenSomethingIsDoneAndNothingIsOpen) {
  int hour = 0;
  // The hour counter runs on across tasks so that no slots overlap: done-missed takes hours 0 and
  // 1, three-done takes 9 to 11. From 24 on, the division would move a slot to the next day.
  const auto task = [&](std::string gid, std::vector<SlotStatus> statuses) {
    for (SlotStatus s : statuses) {
      const int n = hour++;
      put(linked(gid + "-" + std::to_string(n), gid, at_d(n % 24, 0, n / 24), s));
    }
  };
  using S = SlotStatus;
  // Missed and blocked do not keep a task open, while started and return do. Pending alone has
  // nothing done.
  task("done-missed", {S::Done, S::Missed});
  task("done-blocked", {S::Done, S::Blocked});
  task("done-started", {S::Done, S::Started});
  task("done-return", {S::Done, S::Return});
  task("only-pending", {S::Pending});
  task("three-done", {S::Done, S::Done, S::Done});
  // Done but without a gid, so it must not add an empty entry to the list.
  put(slot_at("unlinked-done", at_d(8, 0, 5), kHourMs, S::Done));
  // three-done has three done slots and still appears once.
  EXPECT_EQ(finished(), (std::vector<std::string>{"done-blocked", "done-missed", "three-done"}));
}

TEST_F(DeletedAsanaTasksTest, TheSweepDayIsStoredReplacedAndAbsentUntilWritten) {
  auto absent = meta_get_locked(state(), "asana_sweep_day");
  ASSERT_TRUE(absent.ok());
  // A key never written is a successful read of an empty optional, not an error.
  EXPECT_FALSE(*absent);
  const std::size_t log_before = error_log_lines();
  ASSERT_TRUE(meta_set_locked(state(), "asana_sweep_day", "2030-01-07").ok());
  // The second write replaces the first value instead of failing on the existing key.
  ASSERT_TRUE(meta_set_locked(state(), "asana_sweep_day", "2030-01-08").ok());
  EXPECT_EQ(*meta_get_locked(state(), "asana_sweep_day"), std::optional<std::string>("2030-01-08"));
  EXPECT_EQ(error_log_lines(), log_before);
}

}  // namespace
}  // namespace tidemarrow::db
