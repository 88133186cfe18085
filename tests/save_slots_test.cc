/*
 * Checks the writes that replace, update and re-lay timeline rows in the database. Each test
 * stores slots directly, calls one write with a fixed clock, then reads back the slots, the
 * comments and the `updated_at` stamp. Expected layouts come from running the scheduling engine on
 * the same slots, so these tests check what is stored and not how the engine places work. Several
 * of them also check what must not happen: no write when nothing changes, no partial write on
 * failure, no transaction left open.
 */
#include "store/save_slots.hh"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/meta.hh"
#include "store/row_mapping.hh"
#include "store/slot_queries.hh"
#include "support/db_fixture.hh"
#include "support/scheduling_fixtures.hh"
#include "timeline/math/pass/overlap.hh"
#include "timeline/math/pass/rows_laying.hh"
#include "timeline/math/pass/scheduling_pass.hh"
#include "timeline/math/pass/scheduling_pass_entry.hh"

namespace tidemarrow::db {
namespace {

using namespace testing_rows;
using testing::must;
using testing::TestDatabase;

constexpr UtcMs kStampMs{1'767'600'000'000};  // 2026-01-05T08:00:00.000Z
// A fixed clock lets the tests compare `updated_at` with an exact text.
const UtcClock kClock = [] { return kStampMs; };

class SaveSlotsTest : public ::testing::Test {
 protected:
  // Slots made by the scheduling fixtures belong to p1 and "row-p1" unless a test sets other ids;
  // p2 owns the second row, "row-p2".
  void SetUp() override {
    testing::insert_person(conn(), "p1");
    testing::insert_person(conn(), "p2", 1);
  }
  Connection& conn() { return db_.conn(); }

  // Inserts the slot as given, without the overlap check or the `updated_at` stamp of a save, so a
  // test can set up crowded rows and still see whether the call under test stamped.
  void store(const Slot& s) { ASSERT_TRUE(insert_slot(conn(), s, s.row_id).ok()); }
  std::vector<Slot> row(std::string_view id) { return *slots_of_row(conn(), id); }
  std::optional<std::string> updated_at() { return *read_meta_value(conn(), "updated_at"); }
  // Reads a single text straight from SQL, which also reaches columns a test does not see through
  // Slot, such as asana_modified_at.
  std::string column(std::string_view sql) {
    return *conn().query_one(sql, [](const Statement& r) { return r.text(0); });
  }
  std::int64_t count(std::string_view sql) {
    return *conn().query_one(sql, [](const Statement& r) { return r.integer(0); });
  }
  void comment(std::string id, std::string slot_id) {
    ASSERT_TRUE(conn()
                    .execute("INSERT INTO comments (id, slot_id, author_id, body, created_at) "
                             "VALUES (?1, ?2, 'p1', 'hi', '2026-01-05T08:00:00.000Z')",
                             id, slot_id)
                    .ok());
  }

  TestDatabase db_;
  // Must stay below db_: members are initialised in the order they are declared, and this one is
  // made from the database.
  testing::TestCalendar cal = db_.calendar();
  OpenHoles holes;  // none, as in the database
};

TEST_F(SaveSlotsTest, SaveReplacesTheRowsContent) {
  store(slot("a", at(0, 9), 60));
  store(with_order(slot("b", at(0, 10), 60), 1));
  store(with_order(slot("c", at(0, 11), 60), 2));

  // Of the stored a, b and c only b is in the new list, so a and c go, b is moved and d is added.
  Slot b = with_order(slot("b", at(0, 13), 30), 0);
  b.title = "a title the save does not write";
  Slot d = with_order(slot("d", at(0, 14), 60), 1);
  d.description = "<p>new</p>";
  ASSERT_TRUE(save_slots(conn(), "row-p1", {b, d}, kClock).ok());

  const std::vector<Slot> saved = row("row-p1");
  EXPECT_EQ(dump_row(saved), "Mon 13:00-13:30 b pending\nMon 14:00-15:00 d pending\n");
  EXPECT_EQ(saved[0].title, "b");  // the stored title stays
  EXPECT_EQ(saved[1], d);          // a new slot is stored whole
  EXPECT_EQ(updated_at(), "2026-01-05T08:00:00.000Z");
}

TEST_F(SaveSlotsTest, AnEmptyListEmptiesTheRowAndStillStamps) {
  store(slot("a", at(0, 9), 60));
  comment("c1", "a");
  // An empty list is a valid save: the slot goes, its comment goes with it as no piece of its task
  // is left, and the time is stamped all the same.
  ASSERT_TRUE(save_slots(conn(), "row-p1", {}, kClock).ok());
  EXPECT_TRUE(row("row-p1").empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM comments"), 0);
  EXPECT_TRUE(updated_at().has_value());
}

TEST_F(SaveSlotsTest, OverlapsAreRefusedBeforeAnythingIsWritten) {
  const auto started = [](Slot s) {
    s.status = SlotStatus::Started;
    return s;
  };
  struct Case {
    const char* name;
    std::vector<Slot> slots;
    bool refused;
  };
  // Spans that only touch are fine: one ends at 10:00 and the next starts there. The 10-minute
  // slot ends at 09:10 but is taken to last until 09:15, so a slot at 09:12 overlaps it. Offline
  // time may lie over started work, but not over pending work or other Offline time.
  const std::vector<Case> cases = {
      {"touching spans", {slot("x", at(0, 9), 60), slot("y", at(0, 10), 60)}, false},
      {"a 10-minute slot counts as 15", {slot("x", at(0, 9), 10), slot("y", at(0, 9, 12), 30)}, true},
      {"two pending slots", {slot("x", at(0, 9), 60), slot("y", at(0, 9, 30), 60)}, true},
      {"Offline over started work", {offline("off", at(0, 9), 60), started(slot("y", at(0, 9, 30), 60))}, false},
      {"Offline over pending work", {offline("off", at(0, 9), 60), slot("y", at(0, 9, 30), 60)}, true},
      {"two Offline slots", {offline("o1", at(0, 9), 60), offline("o2", at(0, 9, 30), 60)}, true},
  };
  for (const Case& c : cases) {
    // Both tables are cleared so that a stamp or slot left by the previous case cannot pass for a
    // result of this one.
    must(conn(), "DELETE FROM slots; DELETE FROM meta");
    store(slot("kept", at(1, 9), 60));
    const Status saved = save_slots(conn(), "row-p1", c.slots, kClock);
    EXPECT_EQ(!saved.ok(), c.refused) << c.name;
    if (c.refused) {
      EXPECT_EQ(saved.error_text(), kOverlapRefusal) << c.name;
      // The slot stored beforehand is still there alone, so the refusal came before the old
      // content was removed.
      EXPECT_EQ(ids_of(row("row-p1")), std::vector<std::string>{"kept"}) << c.name;
      EXPECT_FALSE(updated_at().has_value()) << c.name;
    }
  }
}

TEST_F(SaveSlotsTest, CommentsFollowTheirTask) {
  store(slot("A", at(0, 9), 60));
  // B and D are later pieces of task A, while C is a task of its own.
  store(with_order(piece_of(slot("B", at(1, 9), 60), "A"), 1));
  store(with_order(slot("C", at(2, 9), 60), 2));
  store(with_order(piece_of(slot("D", at(3, 9), 60), "A"), 3));
  comment("on-B", "B");
  comment("on-C", "C");
  comment("on-D", "D");

  // B and D go; the task keeps its later piece E (new) and A, listed in
  // that order, so the comments go to E, the first listed piece.
  const Slot e = piece_of(slot("E", at(1, 11), 60), "A");
  // E starts on Tuesday and A on Monday, so it is the place in the list that decides, not the
  // start or being the task's first piece.
  ASSERT_TRUE(save_slots(conn(), "row-p1", {e, slot("A", at(0, 9), 60)}, kClock).ok());

  EXPECT_EQ(column("SELECT slot_id FROM comments WHERE id = 'on-B'"), "E");
  EXPECT_EQ(column("SELECT slot_id FROM comments WHERE id = 'on-D'"), "E");
  // No piece of C is in the saved list, so its comment has nowhere to go and is deleted.
  EXPECT_EQ(count("SELECT COUNT(*) FROM comments WHERE id = 'on-C'"), 0);
}

TEST_F(SaveSlotsTest, ASlotStoredInAnotherRowMovesIn) {
  Slot s = slot("s", at(0, 9), 60);
  s.assignee_id = "p2";
  s.row_id = "row-p2";
  store(s);
  Slot moved = slot("s", at(0, 9), 60);
  // The slot names a third row here, so neither the stored row nor the one in the slot can explain
  // the result.
  moved.row_id = "some-other-row";  // the row argument wins
  ASSERT_TRUE(save_slots(conn(), "row-p1", {moved}, kClock).ok());
  EXPECT_EQ(column("SELECT row_id FROM slots WHERE id = 's'"), "row-p1");
  EXPECT_EQ(column("SELECT assignee_id FROM slots WHERE id = 's'"), "p1");
  // One slot in all shows that it was moved and not copied.
  EXPECT_EQ(count("SELECT COUNT(*) FROM slots"), 1);
}

TEST_F(SaveSlotsTest, ANewLaterPieceTakesItsTasksAsanaStamp) {
  store(slot("A", at(0, 9), 60));
  store(with_order(piece_of(slot("B", at(1, 9), 60), "A"), 1));
  // Different stamps on A and B show which of the two a new piece copies.
  must(conn(), "UPDATE slots SET asana_modified_at = 'stamp-A' WHERE id = 'A'");
  must(conn(), "UPDATE slots SET asana_modified_at = 'stamp-B' WHERE id = 'B'");

  // B is already stored and keeps its own stamp. C is new and copies the one of A, the slot its
  // part_of names. Z names a task that is not stored, so its stamp stays empty.
  ASSERT_TRUE(save_slots(conn(), "row-p1",
                         {slot("A", at(0, 9), 60), piece_of(slot("B", at(1, 9), 60), "A"),
                          piece_of(slot("C", at(2, 9), 60), "A"), piece_of(slot("Z", at(3, 9), 60), "gone")},
                         kClock)
                  .ok());
  EXPECT_EQ(column("SELECT asana_modified_at FROM slots WHERE id = 'B'"), "stamp-B");
  EXPECT_EQ(column("SELECT asana_modified_at FROM slots WHERE id = 'C'"), "stamp-A");
  EXPECT_EQ(column("SELECT asana_modified_at FROM slots WHERE id = 'Z'"), "");
}

TEST_F(SaveSlotsTest, OfflineSlotsAreStoredWithTheKindOfTheirPlace) {
  Slot morning = offline("m", at(0, 0), 60);
  Slot evening = offline("e", at(0, 23), 60);
  Slot lunch = offline("l", at(0, 13), 60);
  // A wrong part name on purpose: the save works the part out from the slot's time, so 13:00 is
  // stored as "lunch" whatever the slot says.
  lunch.delta = "evening";
  ASSERT_TRUE(save_slots(conn(), "row-p1", {morning, lunch, evening}, kClock).ok());
  EXPECT_EQ(column("SELECT delta FROM slots WHERE id = 'm'"), "morning");
  EXPECT_EQ(column("SELECT delta FROM slots WHERE id = 'l'"), "lunch");
  EXPECT_EQ(column("SELECT delta FROM slots WHERE id = 'e'"), "evening");
}

TEST_F(SaveSlotsTest, UpdateSlotRowsRewritesThePlainFieldsOnly) {
  store(slot("a", at(0, 9), 60));
  Slot changed = with_order(slot("a", at(0, 11), 30, SlotStatus::Done), 7);
  changed.title = "renamed";
  changed.locked = true;
  // These two fields are not plain ones: the row and the part name must stay as stored, although
  // the slot brings others.
  changed.row_id = "elsewhere";
  changed.delta = "lunch";
  // The slot with an unknown id is skipped without an error, and is not inserted.
  ASSERT_TRUE(update_slot_rows(conn(), {changed, slot("unknown", at(0, 9), 60)}, kClock).ok());

  const Slot stored = *slot_by_id(conn(), "a");
  EXPECT_EQ(dump_row({stored}), "Mon 11:00-11:30 a done locked\n");
  EXPECT_EQ(stored.sort_order, 7);
  EXPECT_EQ(stored.title, "renamed");
  EXPECT_EQ(stored.row_id, "row-p1");
  EXPECT_EQ(stored.delta, "");
  EXPECT_EQ(count("SELECT COUNT(*) FROM slots"), 1);
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_TRUE(updated_at().has_value());
}

TEST_F(SaveSlotsTest, RelayoutStoresTheEnginesLayoutThenWritesNothingMore) {
  // Two pending slots on one spot: the engine puts the second after the first.
  store(slot("a", at(0, 9), 60));
  store(with_order(slot("b", at(0, 9), 60), 1));
  // Worked out before the re-lay, from the same stored slots it will read.
  const std::vector<Slot> expected = schedule_in_order(cal, holes, row("row-p1"));
  // Without this the test would prove nothing, since a layout that is already right needs no
  // write.
  ASSERT_FALSE(same_layout(expected, row("row-p1")));

  ASSERT_TRUE(relayout_and_save(conn(), kClock).ok());
  EXPECT_TRUE(same_layout(row("row-p1"), expected));
  EXPECT_EQ(updated_at(), "2026-01-05T08:00:00.000Z");

  // With the stamp removed, a second re-lay that wrote one would show, even though the fixed clock
  // always gives the same time.
  must(conn(), "DELETE FROM meta WHERE key = 'updated_at'");
  const std::vector<Slot> before = *all_slots(conn());
  ASSERT_TRUE(relayout_and_save(conn(), kClock).ok());
  EXPECT_EQ(*all_slots(conn()), before);
  EXPECT_FALSE(updated_at().has_value());
  EXPECT_FALSE(conn().in_transaction());
}

// A re-lay stores what saving every row would store, but writes only the
// rows whose stored fields that save would change: a write the kept
// timeline's change log sees is a row it must build again.
TEST_F(SaveSlotsTest, RelayoutWritesOnlyTheRowsWhoseStoredFieldsChange) {
  struct Case {
    const char* name;
    bool first_row_moves;
    const char* stored_part;  // of the second row's Offline slot, at midday
    const char* rows_written;
    const char* part_after;
  };
  // The stale name "morning" at midday is not a reason to write by itself. It is put right only
  // when some row moves and the re-lay saves at all; in the last case it stays.
  const Case cases[] = {
      {"a row laid out as stored is left alone", true, "lunch", "row-p1", "lunch"},
      {"a stale part name is stored anew beside a move", true, "morning", "row-p1 row-p2", "lunch"},
      {"with nothing moved nothing is written", false, "morning", "", "morning"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    must(conn(), "DELETE FROM slots");
    store(slot("a", at(0, 9), 60));
    // At 9 the slot collides with "a" and has to move; at 10 it only touches it and stays.
    store(with_order(slot("b", at(0, c.first_row_moves ? 9 : 10), 60), 1));
    Slot off = offline("off", at(0, 12), 60);
    off.assignee_id = "p2";
    off.row_id = "row-p2";
    off.delta = c.stored_part;
    store(off);
    // The second row is already laid out as the engine would, so a write to it can come only from
    // its part name.
    ASSERT_TRUE(same_layout(row("row-p2"), schedule_in_order(cal, holes, row("row-p2"))));
    // Made after the slots are stored, so that only the writes of the re-lay are recorded.
    must(conn(), "CREATE TEMP TABLE written (row_id TEXT)");
    for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
      // SQLite offers no NEW row in a delete trigger and no OLD row in an insert trigger.
      const std::string which = std::string(event) == "DELETE" ? "OLD" : "NEW";
      must(conn(), "CREATE TEMP TRIGGER written_" + std::string(event) + " AFTER " + event +
                       " ON main.slots BEGIN INSERT INTO written VALUES (" + which + ".row_id); END");
    }

    ASSERT_TRUE(relayout_and_save(conn(), kClock).ok());
    // A row written several times counts once. Over no rows group_concat gives NULL, which
    // COALESCE turns into the empty text the last case expects.
    EXPECT_EQ(column("SELECT COALESCE(group_concat(row_id, ' '), '') FROM "
                     "(SELECT DISTINCT row_id FROM written ORDER BY row_id)"),
              c.rows_written);
    EXPECT_EQ(slot_by_id(conn(), "off")->delta, c.part_after);
    if (c.first_row_moves) {
      EXPECT_TRUE(same_layout(row("row-p1"), schedule_in_order(cal, holes, row("row-p1"))));
    }
    // The next case creates the same names again, and its clearing of `slots` must not be
    // recorded.
    must(conn(), "DROP TRIGGER written_INSERT; DROP TRIGGER written_UPDATE; DROP TRIGGER written_DELETE; "
                 "DROP TABLE temp.written");
  }
}

TEST_F(SaveSlotsTest, RelayoutWritesRowlessSlotsByIdAndKeepsThemRowless) {
  Slot a = slot("a", at(0, 9), 60);
  Slot b = with_order(slot("b", at(0, 9), 60), 1);
  // Both slots have an empty row id, so there is no row to save them under, yet the engine still
  // has to lay them out against each other.
  a.row_id = b.row_id = "";
  store(a);
  store(b);
  ASSERT_TRUE(relayout_and_save(conn(), kClock).ok());
  const std::vector<Slot> stored = *all_slots(conn());
  EXPECT_TRUE(same_layout(stored, schedule_in_order(cal, holes, {a, b})));
  for (const Slot& s : stored) EXPECT_EQ(s.row_id, "");
}

TEST_F(SaveSlotsTest, RelayoutRollsEveryRowBackWhenOneRowFails) {
  store(slot("a", at(0, 9), 60));
  store(with_order(slot("b", at(0, 9), 60), 1));
  Slot c = slot("c", at(0, 9), 60);
  Slot d = with_order(slot("d", at(0, 9), 60), 1);
  c.assignee_id = d.assignee_id = "p2";
  c.row_id = d.row_id = "row-p2";
  store(c);
  store(d);
  // Both rows need a move, but updates to the second are refused. RAISE(ABORT) undoes only the
  // failing statement and leaves the transaction open, so the re-lay itself has to roll back what
  // it wrote for the first row.
  must(conn(),
       "CREATE TRIGGER frozen BEFORE UPDATE ON slots WHEN OLD.row_id = 'row-p2' "
       "BEGIN SELECT RAISE(ABORT, 'row-p2 is frozen'); END");
  const std::vector<Slot> before = *all_slots(conn());

  EXPECT_EQ(relayout_and_save(conn(), kClock).error_text(), "row-p2 is frozen");
  EXPECT_EQ(*all_slots(conn()), before);
  EXPECT_FALSE(conn().in_transaction());
}

TEST_F(SaveSlotsTest, ReplanRowStoresTheRowPassAndStampsEvenAnEmptyRow) {
  // Unlike a re-lay of all rows, which stamps only when it writes, replanning one row stamps even
  // if there is nothing in it.
  ASSERT_TRUE(replan_row(conn(), "row-p1", {}, kClock).ok());
  EXPECT_TRUE(updated_at().has_value());

  store(with_order(slot("late", at(0, 9), 60), 0));
  store(with_order(slot("early", at(0, 9), 60), 1));
  // Read before the replan, as afterwards the row already holds the new layout.
  std::vector<Slot> by_start = row("row-p1");
  ASSERT_TRUE(replan_row(conn(), "row-p1", {"early"}, kClock).ok());
  EXPECT_TRUE(same_layout(row("row-p1"), schedule_rows(cal, holes, by_start, {"early"})));
}

// The rows are laid on a few threads but taken in row order: whatever the
// threads, a re-lay stores, gives back and leaves open exactly what one
// thread does, with rows that close a hole, keep one open, move, or stay.
TEST_F(SaveSlotsTest, RelayoutOnAFewThreadsDoesExactlyWhatOneThreadDoes) {
  testing::insert_person(conn(), "p3", 2);
  testing::insert_person(conn(), "p4", 3);
  const auto of = [](Slot s, const std::string& person) {
    s.assignee_id = person;
    s.row_id = "row-" + person;
    return s;
  };
  // A task's two pieces with a gap after the first, and maybe other work
  // in the gap, which closes a hole open behind the first piece.
  const auto holed = [&](const std::string& task, const std::string& person, bool inside) {
    // The pieces lie at 09:00-10:00 and 14:00-16:00. The other work at 12:00-13:00 takes order 1
    // between them, which is why the second piece then has order 2.
    std::vector<Slot> row = {of(slot(task, at(0, 9), 60), person),
                             of(with_order(piece_of(slot(task + "-b", at(0, 14), 120), task), inside ? 2 : 1), person)};
    if (inside) row.push_back(of(with_order(slot(task + "-x", at(0, 12), 60), 1), person));
    return row;
  };
  struct Case {
    const char* name;
    bool closes_a_hole;
    bool a_row_moves;
  };
  const Case cases[] = {{"a row closes a hole, another moves", true, true},
                        {"a row closes a hole", true, false},
                        {"a row moves among open holes", false, true},
                        {"nothing moves among open holes", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Everything a re-lay leaves behind, compared as a whole: the slots given back, the stored
    // slots, the open holes and the stamp.
    struct Outcome {
      std::optional<std::vector<Slot>> given;
      std::vector<Slot> stored;
      std::vector<std::string> holes;
      std::optional<std::string> updated_at;
      bool operator==(const Outcome&) const = default;
    };
    std::vector<Outcome> outcomes;
    for (std::size_t threads : {1, 2, 4}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads");
      must(conn(), "DELETE FROM slots; DELETE FROM meta WHERE key = 'updated_at'");
      for (const Slot& s : holed("T", "p1", c.closes_a_hole)) store(s);
      store(of(slot("a", at(0, 9), 60), "p2"));
      store(of(with_order(slot("b", at(0, c.a_row_moves ? 9 : 10), 60), 1), "p2"));
      for (const Slot& s : holed("U", "p3", false)) store(s);
      store(of(slot("d", at(1, 9), 60), "p4"));
      // The open holes are held by the connection and not by the tables cleared above. A run that
      // closes T would leave it closed for the next one, so they are set anew each time.
      conn().open_holes() = OpenHoles({"T", "U"});

      Outcome out;
      // The second number is the least count of slots that makes a thread worth starting. At 1,
      // the seven or eight slots in four rows are enough for all four threads.
      auto given = relayout_and_save_keeping_read(conn(), RowLayThreads{threads, 1}, kClock);
      ASSERT_TRUE(given.ok()) << given.error_text();
      out.given = std::move(*given);
      out.stored = *all_slots(conn());
      // Sorted by id, so the comparison does not depend on the order in which the slots are read.
      std::sort(out.stored.begin(), out.stored.end(), [](const Slot& x, const Slot& y) { return x.id < y.id; });
      out.holes = conn().open_holes().ids();
      out.updated_at = updated_at();
      outcomes.push_back(std::move(out));
    }
    // The fixture closes one hole and keeps the other, and moves a row
    // only where the case says so.
    const std::vector<std::string> left_open =
        c.closes_a_hole ? std::vector<std::string>{"U"} : std::vector<std::string>{"T", "U"};
    EXPECT_EQ(outcomes[0].holes, left_open);
    // The slots read come back only if the re-lay changed nothing. Closing a hole counts as a
    // change even when no slot moves.
    EXPECT_EQ(outcomes[0].given.has_value(), !c.closes_a_hole && !c.a_row_moves);
    // The first outcome is the one-thread run, whose holes and returned slots were checked above;
    // the runs with two and four threads must equal it in every part.
    for (std::size_t k = 1; k < outcomes.size(); ++k) EXPECT_TRUE(outcomes[k] == outcomes[0]) << "run " << k;
  }
}

}  // namespace
}  // namespace tidemarrow::db
