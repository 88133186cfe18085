/*
 * Checks the repairs that bring older slot rows up to date: new titles for breaks, locks made
 * equal within a task, a kind for each blocked slot that fits one, and a fix for one known task.
 * Each test stores rows, runs one repair and compares the table as text. Two of the repairs,
 * classify_delta_kinds and repair_fixed_slots, set a flag in the meta table and do nothing once it
 * is there. The unlocking and the Offline titles are run twice, to show that a second run is
 * harmless.
 */
#include "store/upgrade/slot_repairs.hh"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/row_mapping.hh"
#include "support/db_fixture.hh"

namespace tidemarrow::db {
namespace {

using testing::insert_person;
using testing::make_slot;
using testing::must;
using testing::TestDatabase;

class SlotRepairsTest : public ::testing::Test {
 protected:
  SlotRepairsTest() { insert_person(conn(), "p"); }

  Connection& conn() { return db_.conn(); }

  // A slot of person "p" from `start` (on 2026-03-02) lasting `minutes`.
  void add(std::string id, std::string_view status, std::string title, std::string start, std::int64_t minutes,
           std::string row = "r", std::int64_t sort_order = 0) {
    // The start is passed for both times, so the length in minutes is given only through
    // duration_ms. A test about lengths therefore depends on that field.
    Slot slot = make_slot(std::move(id), "p", row, start, start);
    // The optional is dereferenced without a check, so the status must be a name that
    // slot_status_from_db knows.
    slot.status = *slot_status_from_db(status);
    slot.title = std::move(title);
    slot.duration_ms = Duration(minutes * 60'000);
    slot.sort_order = sort_order;
    ASSERT_TRUE(insert_slot(conn(), slot, row).ok());
  }

  // Gives each result row as one string, with the columns joined by a bar, so a whole table can be
  // compared at once. Queries that return several rows need an ORDER BY, or the comparison would
  // depend on the storage order.
  std::vector<std::string> rows(std::string_view sql) {
    std::vector<std::string> out;
    auto stmt = conn().prepare(sql).value();
    while (*stmt.step()) {
      std::string line;
      for (int i = 0; i < stmt.column_count(); ++i) {
        if (i > 0) line += '|';
        // Reading a number as text gives an error here, and the column is then read as an integer,
        // so queries may mix both types.
        auto text = stmt.text(i);
        line += text.ok() ? *text : std::to_string(*stmt.integer(i));
      }
      out.push_back(line);
    }
    return out;
  }

  TestDatabase db_;
};

TEST_F(SlotRepairsTest, FlexBreaksBecomeBreakAtTenAndDeltaOtherwise) {
  // Only a blocked slot that starts at exactly 10:00 becomes Break. A quarter past ten, midnight
  // and a start that cannot be read all become Delta, and the pending slot keeps its title
  // although it starts at ten.
  add("ten", "blocked", "Flex-Break", "2026-03-02T10:00:00.000Z", 30);
  add("quarter-past", "blocked", "Flex-Break", "2026-03-02T10:15:00.000Z", 30);
  add("midnight", "blocked", "Flex-Break", "2026-03-02T00:00:00.000Z", 30);
  add("unreadable", "blocked", "Flex-Break", "2026-03-02T10:00:00.000Z", 30);
  must(conn(), "UPDATE slots SET start_at = 'soon' WHERE id = 'unreadable'");
  add("pending", "pending", "Flex-Break", "2026-03-02T10:00:00.000Z", 30);
  ASSERT_TRUE(retitle_flex_breaks(conn()).ok());
  EXPECT_EQ(rows("SELECT id, title FROM slots ORDER BY id"),
            (std::vector<std::string>{"midnight|Delta", "pending|Flex-Break", "quarter-past|Delta", "ten|Break",
                                      "unreadable|Delta"}));
}

TEST_F(SlotRepairsTest, TaskWithMixedLocksIsUnlockedWhole) {
  add("task", "pending", "T", "2026-03-02T09:00:00.000Z", 60);
  add("task-2", "pending", "T", "2026-03-03T09:00:00.000Z", 60);
  add("task-3", "pending", "T", "2026-03-04T09:00:00.000Z", 60);
  add("all", "pending", "A", "2026-03-05T09:00:00.000Z", 60);
  add("all-2", "pending", "A", "2026-03-06T09:00:00.000Z", 60);
  add("single", "pending", "S", "2026-03-07T09:00:00.000Z", 60);
  // Task "task" has one locked piece out of three and loses that lock. Task "all" is locked
  // throughout and "single" has no other piece, so neither is mixed and both stay locked.
  must(conn(),
       "UPDATE slots SET part_of = 'task' WHERE id IN ('task-2', 'task-3');"
       "UPDATE slots SET part_of = 'all' WHERE id = 'all-2';"
       "UPDATE slots SET locked = 1 WHERE id IN ('task-3', 'all', 'all-2', 'single');");
  // The second pass meets rows that are already repaired and must leave them as they are.
  for (int open = 0; open < 2; ++open) {
    ASSERT_TRUE(unlock_repair(conn()).ok());
    EXPECT_EQ(rows("SELECT id, locked FROM slots ORDER BY id"),
              (std::vector<std::string>{"all|1", "all-2|1", "single|1", "task|0", "task-2|0", "task-3|0"}));
  }
}

TEST_F(SlotRepairsTest, UnlockingMatchesTheWholeTableGroupingOverTasksOfEveryShape) {
  // One row of the table below. An empty part_of marks a head or a single slot, and locked is a
  // number so that a value such as 2 can be stored.
  struct Piece {
    std::string_view id;
    std::string_view part_of;
    int locked;
  };
  // Each task's pieces, named by case; ids are unique across the cases.
  const Piece pieces[] = {
      // Locked head, free piece.
      {"a", "", 1}, {"a-2", "a", 0},
      // Free head, locked pieces.
      {"b", "", 0}, {"b-2", "b", 1}, {"b-3", "b", 1},
      // Every piece locked; and a single locked slot.
      {"c", "", 1}, {"c-2", "c", 1}, {"d", "", 1},
      // Pieces whose head is gone, one locked.
      {"e-2", "e", 1}, {"e-3", "e", 0},
      // A slot named like a task but belonging to another: task "f" has only
      // the free piece, task "g" only the locked slot "f".
      {"f", "g", 1}, {"f-2", "f", 0},
      // Any non-zero value counts as locked.
      {"h", "", 2}, {"h-2", "h", 0},
      // A free single slot.
      {"i", "", 0},
  };
  // Spreads the starts over 09:00 to 09:14, one minute for each of the fifteen pieces, with a zero
  // put before single digits.
  int minute = 0;
  for (const Piece& piece : pieces) {
    add(std::string(piece.id), "pending", "T", "2026-03-02T09:" + std::string(minute < 10 ? "0" : "") +
        std::to_string(minute) + ":00.000Z", 1);
    ++minute;
    // add sets neither part_of nor locked, so both are written here, exactly as the table gives
    // them.
    ASSERT_TRUE(conn().execute("UPDATE slots SET part_of = ?1, locked = ?2 WHERE id = ?3", piece.part_of,
                               piece.locked, piece.id).ok());
  }
  // What the one statement over the whole table, grouped by task, gives.
  must(conn(), "SAVEPOINT reference");
  // A task is unlocked when it has at least two pieces and both lock states occur. For "a" the
  // count is 2, the maximum 1 and the minimum 0, so it matches. For "c" the minimum is 1, and "d"
  // has a count of 1, so both keep their locks.
  must(conn(),
       "UPDATE slots SET locked = 0 WHERE COALESCE(locked, 0) != 0 AND "
       "(CASE WHEN COALESCE(part_of, '') = '' THEN id ELSE part_of END) IN ("
       "SELECT CASE WHEN COALESCE(part_of, '') = '' THEN id ELSE part_of END AS task FROM slots GROUP BY task "
       "HAVING COUNT(*) >= 2 AND MAX(COALESCE(locked, 0) != 0) = 1 AND MIN(COALESCE(locked, 0) != 0) = 0)");
  const std::vector<std::string> expected = rows("SELECT id, locked FROM slots ORDER BY id");
  // ROLLBACK TO undoes the update but leaves the savepoint open, so RELEASE has to close it. The
  // repair then starts from the same rows as the reference did.
  must(conn(), "ROLLBACK TO reference; RELEASE reference");

  ASSERT_TRUE(unlock_repair(conn()).ok());
  EXPECT_EQ(rows("SELECT id, locked FROM slots ORDER BY id"), expected);
  // The locks that remain are also written out by hand, so the test does not rest on the reference
  // statement alone. Slot "f" keeps its lock because it is the only piece of task "g"; the free
  // "f-2" belongs to task "f".
  EXPECT_EQ(rows("SELECT id FROM slots WHERE locked != 0 ORDER BY id"),
            (std::vector<std::string>{"c", "c-2", "d", "f"}));
}

TEST_F(SlotRepairsTest, BreaksGetTheKindOfTheirPlaceOnce) {
  add("lunch", "blocked", "Break", "2026-03-02T10:00:00.000Z", 30);
  // Eight hours from midnight make a morning, and eight hours from 16:00, which end at midnight,
  // make an evening. Nine hours from midnight, an empty slot and an hour at 13:00 get no kind.
  add("morning", "blocked", "Delta", "2026-03-02T00:00:00.000Z", 8 * 60);
  add("evening", "blocked", "Delta", "2026-03-02T16:00:00.000Z", 8 * 60);
  add("too-long", "blocked", "Delta", "2026-03-03T00:00:00.000Z", 9 * 60);
  add("empty", "blocked", "Delta", "2026-03-04T00:00:00.000Z", 0);
  add("afternoon", "blocked", "Delta", "2026-03-02T13:00:00.000Z", 60);
  // Two lunches of one row and day: only the first by start, then order.
  add("lunch-b", "blocked", "Delta", "2026-03-05T10:00:00.000Z", 30, "r", 2);
  // Inserted after lunch-b but with the lower sort order, so it wins the tie between equal starts.
  // The slot in row r2 does not compete with them and gets its own lunch.
  add("lunch-a", "blocked", "Delta", "2026-03-05T10:00:00.000Z", 30, "r", 1);
  add("lunch-other-row", "blocked", "Delta", "2026-03-05T10:00:00.000Z", 30, "r2", 3);
  must(conn(), "UPDATE slots SET locked = 1 WHERE id = 'lunch'");
  ASSERT_TRUE(classify_delta_kinds(conn()).ok());
  // The slot "lunch" shows two more effects: its title changes from Break to Delta and its lock is
  // removed.
  EXPECT_EQ(rows("SELECT id, delta, title, locked FROM slots ORDER BY id"),
            (std::vector<std::string>{"afternoon||Delta|0", "empty||Delta|0", "evening|evening|Delta|0",
                                      "lunch|lunch|Delta|0", "lunch-a|lunch|Delta|0", "lunch-b||Delta|0",
                                      "lunch-other-row|lunch|Delta|0", "morning|morning|Delta|0",
                                      "too-long||Delta|0"}));
  EXPECT_TRUE(meta_flag_is_set(conn(), meta_key::kDeltaKinds1).value());

  // The flag stops a second run.
  add("late", "blocked", "Break", "2026-03-09T10:00:00.000Z", 30);
  ASSERT_TRUE(classify_delta_kinds(conn()).ok());
  EXPECT_EQ(rows("SELECT delta FROM slots WHERE id = 'late'"), std::vector<std::string>{""});
}

TEST_F(SlotRepairsTest, KindRepairSetsItsFlagWhenNothingMatched) {
  // Even an empty table counts as repaired, so slots added afterwards are not classified by a
  // later run.
  ASSERT_TRUE(classify_delta_kinds(conn()).ok());
  EXPECT_TRUE(meta_flag_is_set(conn(), meta_key::kDeltaKinds1).value());
}

// repair_fixed_slots acts on these exact ids, so they must stay equal to the ones in the repair.
// kPiece sorts before kTask, which is why it comes first in the expected rows.
constexpr std::string_view kTask = "91673301-b93f-404c-bcfa-7f3fe3995df0";
constexpr std::string_view kPiece = "576b15f7-ea9d-4ebc-b27a-c6e050089265";

TEST(KnownTaskRepairTest, TaskIsMarkedDoneAndItsOpenPieceDetached) {
  struct Case {
    std::string task_status;
    std::string piece_status;
    std::vector<std::string> expected;
  };
  // Each expected row is id, status, part_of and done_at. An open task becomes done with a fixed
  // done_at, and a pending or started piece becomes return and loses its part_of. A piece that is
  // done stays attached. If the task was already done, neither row changes and its done_at stays
  // 0.
  const std::vector<Case> cases = {
      {"pending", "pending",
       {std::string(kPiece) + "|return||0", std::string(kTask) + "|done||1793863362000"}},
      {"pending", "started",
       {std::string(kPiece) + "|return||0", std::string(kTask) + "|done||1793863362000"}},
      {"pending", "done",
       {std::string(kPiece) + "|done|" + std::string(kTask) + "|0", std::string(kTask) + "|done||1793863362000"}},
      {"done", "pending",
       {std::string(kPiece) + "|pending|" + std::string(kTask) + "|0", std::string(kTask) + "|done||0"}},
  };
  for (const Case& c : cases) {
    // Each case needs its own database, because the flag set by one run would stop the repair in
    // the next.
    TestDatabase db;
    insert_person(db.conn(), "p");
    for (const auto& [id, status] : {std::pair{kTask, c.task_status}, std::pair{kPiece, c.piece_status}}) {
      Slot slot = make_slot(std::string(id), "p", "r");
      slot.status = *slot_status_from_db(status);
      if (id == kPiece) slot.part_of = std::string(kTask);
      ASSERT_TRUE(insert_slot(db.conn(), slot, "r").ok());
    }
    ASSERT_TRUE(repair_fixed_slots(db.conn()).ok());
    std::vector<std::string> got;
    auto stmt = db.conn().prepare("SELECT id, status, part_of, done_at FROM slots ORDER BY id").value();
    while (*stmt.step()) {
      got.push_back(*stmt.text(0) + "|" + *stmt.text(1) + "|" + *stmt.text(2) + "|" +
                    std::to_string(*stmt.integer(3)));
    }
    EXPECT_EQ(got, c.expected) << c.task_status << "/" << c.piece_status;
    EXPECT_TRUE(meta_flag_is_set(db.conn(), meta_key::kRepair1004).value());
  }
}

TEST_F(SlotRepairsTest, KnownTaskRepairIsStoppedByItsFlag) {
  // The first run finds no such task but still sets the flag, so the task inserted afterwards
  // stays pending.
  ASSERT_TRUE(repair_fixed_slots(conn()).ok());
  EXPECT_TRUE(meta_flag_is_set(conn(), meta_key::kRepair1004).value());
  Slot slot = make_slot(std::string(kTask), "p", "r");
  ASSERT_TRUE(insert_slot(conn(), slot, "r").ok());
  ASSERT_TRUE(repair_fixed_slots(conn()).ok());
  EXPECT_EQ(rows("SELECT status FROM slots"), std::vector<std::string>{"pending"});
}

TEST_F(SlotRepairsTest, SlotsWithAKindAreTitledOffline) {
  add("lunch", "blocked", "Delta", "2026-03-02T10:00:00.000Z", 30);
  add("plain", "blocked", "Delta", "2026-03-02T13:00:00.000Z", 30);
  must(conn(), "UPDATE slots SET delta = 'lunch' WHERE id = 'lunch'");
  ASSERT_TRUE(retitle_delta_slots(conn()).ok());
  EXPECT_EQ(rows("SELECT id, title FROM slots ORDER BY id"),
            (std::vector<std::string>{"lunch|Offline", "plain|Delta"}));
  ASSERT_TRUE(retitle_delta_slots(conn()).ok());
  // sqlite3_changes counts the rows of the last completed write and is not altered by the SELECT
  // in between. Zero means that the second update matched nothing, so slots already titled Offline
  // are not written again.
  EXPECT_EQ(sqlite3_changes(conn().handle()), 0);
}

}  // namespace
}  // namespace tidemarrow::db
