/*
 * Checks that db_restore_rows puts whole rows back to what the caller sends. Slots are stored
 * first, the restore is called with row ids, slots and perhaps open holes, and the table, the
 * returned snapshot and the holes are compared with what is expected. A named row loses the stored
 * slots that were not sent, except history from before the cut. A refused restore leaves the slots
 * as they were, while the holes it was given stay open.
 */
#include "ops/slots/restore_rows.hh"

#include <gtest/gtest.h>

#include "store/row_mapping.hh"
#include "store/slot_queries.hh"
#include "support/db_fixture.hh"
#include "support/scheduling_fixtures.hh"
#include "timeline/math/pass/overlap.hh"

namespace tidemarrow::db {
namespace {

using namespace testing_rows;
using testing::must;
using testing::TestDatabase;

// 2026-03-10 15:20 in the app zone: stored slots ending before 7 March stay.
const ZonedMs kNow = testing::zoned("2026-03-10T15:20:00.000Z");
// The first clock gives UTC and the second the app zone's time. Both are constant, so the cut that
// sets history apart falls on the same moment at every run.
Clocks fixed_clocks() { return Clocks{[] { return UtcMs(1'773'000'000'000); }, [] { return kNow; }}; }

// The row id is made from the person, so a slot built for q lands in row-q unless the test clears
// or changes it. Sort order and part_of keep their defaults and are set by the tests that need
// them.
Slot slot_of(std::string id, std::string person, std::string start, std::int64_t minutes) {
  Slot s;
  s.id = std::move(id);
  s.assignee_id = person;
  s.row_id = "row-" + person;
  s.title = s.id;
  return place_slot(s, testing::zoned(start), minutes * kMin);
}

class RestoreRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    with_conn([](Connection& c) {
      testing::insert_person(c, "p");
      testing::insert_person(c, "q", 1);
    });
  }
  // The lock is held while f runs, so f should work on the connection it is given and not call the
  // helpers below, which take the lock themselves.
  template <class F>
  void with_conn(F f) {
    DbState::Lock held = db_.state().lock();
    f(held.conn());
  }
  void store(const Slot& s) {
    // ASSERT_TRUE returns from the lambda alone: a failed insert marks the test as failed, but the
    // test body goes on.
    with_conn([&](Connection& c) { ASSERT_TRUE(insert_slot(c, s, s.row_id).ok()); });
  }
  std::vector<Slot> row(std::string_view id) {
    DbState::Lock held = db_.state().lock();
    return *slots_of_row(held.conn(), id);
  }
  std::vector<Slot> everything() {
    DbState::Lock held = db_.state().lock();
    return *all_slots(held.conn());
  }
  // The database's open holes.
  std::vector<std::string> open_holes() {
    DbState::Lock held = db_.state().lock();
    return held.conn().open_holes().ids();
  }
  Result<TimelineSnapshot> restore(const std::vector<std::string>& rows, const std::vector<Slot>& slots,
                                   std::optional<std::vector<std::string>> holes = std::nullopt) {
    return db_restore_rows(db_.state(), db::kWholeSnapshot, rows, slots, holes, std::nullopt, fixed_clocks());
  }

  TestDatabase db_;
};

TEST_F(RestoreRowsTest, TheRowBecomesWhatIsSentPlusTheHistoryItDidNotShow) {
  // old ends at 23:00 on 6 March, an hour before the cut, and at-cut ends at 00:00 on 7 March,
  // exactly on it. An end must lie strictly before the cut to count as history, so at-cut is
  // removed because it was not sent.
  Slot old = slot_of("old", "p", "2026-03-06T22:00:00.000Z", 60);  // ended before the cut
  old.sort_order = 5;
  const Slot at_cut = slot_of("at-cut", "p", "2026-03-06T23:00:00.000Z", 60);  // ends at the cut
  const Slot kept = slot_of("kept", "p", "2026-03-11T10:00:00.000Z", 60);
  for (const Slot& s : {old, at_cut, kept}) store(s);

  Slot moved_back = slot_of("kept", "p", "2026-03-12T10:00:00.000Z", 30);
  moved_back.sort_order = 1;
  Slot deleted_since = slot_of("again", "p", "2026-03-12T09:00:00.000Z", 60);
  deleted_since.description = "<p>whole</p>";
  deleted_since.asana_gid = "123";
  auto snap = restore({"row-p"}, {deleted_since, moved_back});
  ASSERT_TRUE(snap.ok()) << snap.error_text();

  // The row is numbered in the order of its times, as the lay-out leaves
  // it; every other field is what was sent.
  const std::vector<Slot> stored = row("row-p");
  EXPECT_EQ(ids_of(stored), (std::vector<std::string>{"old", "again", "kept"}));
  Slot sent = deleted_since;
  sent.sort_order = stored[1].sort_order;
  EXPECT_EQ(stored[1], sent);
  EXPECT_EQ(testing::text_of(stored[2].start_at), "2026-03-12T10:00:00.000Z");
  // The snapshot leaves out old although the row still stores it, so a caller that sends back what
  // it was shown cannot know of it. That is why the restore keeps such slots by itself.
  EXPECT_EQ(ids_of(snap->slots), (std::vector<std::string>{"again", "kept"}));
}

// A stored time that does not read is never taken for the start of 1970:
// the restore is refused and the row stays as it was.
TEST_F(RestoreRowsTest, AStoredTimeThatDoesNotReadRefusesTheRestore) {
  store(slot_of("unreadable", "p", "2026-03-11T09:00:00.000Z", 60));
  store(slot_of("kept", "p", "2026-03-11T10:00:00.000Z", 60));
  with_conn([](Connection& c) {
    ASSERT_TRUE(c.execute("UPDATE slots SET end_at = 'garbage' WHERE id = 'unreadable'").ok());
  });
  auto snap = restore({"row-p"}, {slot_of("kept", "p", "2026-03-12T10:00:00.000Z", 30)});
  ASSERT_FALSE(snap.ok());
  EXPECT_EQ(snap.error_text(), kUnreadableStoredTime);
  with_conn([](Connection& c) {
    // Reads the column as plain text, since a read that builds a Slot would have to make sense of
    // the garbage.
    auto end = c.query_optional("SELECT end_at FROM slots WHERE id = 'unreadable'",
                                [](const Statement& row) { return row.text(0); });
    ASSERT_TRUE(end.ok());
    EXPECT_EQ(end->value_or(""), "garbage");
    auto start = c.query_optional("SELECT start_at FROM slots WHERE id = 'kept'",
                                  [](const Statement& row) { return row.text(0); });
    ASSERT_TRUE(start.ok());
    EXPECT_EQ(start->value_or(""), "2026-03-11T10:00:00.000Z");
  });
}

TEST_F(RestoreRowsTest, ASlotMovedToAnotherPersonComesBack) {
  Slot s = slot_of("s", "q", "2026-03-12T09:00:00.000Z", 60);  // moved to q since
  store(s);
  store(slot_of("q-own", "q", "2026-03-12T11:00:00.000Z", 60));

  const Slot back = slot_of("s", "p", "2026-03-12T09:00:00.000Z", 60);
  // row-q is restored too, so its own slot must be sent again or it would be dropped. row-p is
  // named twice below, which must do no more than naming it once.
  const Slot q_own = slot_of("q-own", "q", "2026-03-12T11:00:00.000Z", 60);
  ASSERT_TRUE(restore({"row-p", "row-q", "row-p"}, {back, q_own}).ok());
  EXPECT_EQ(ids_of(row("row-p")), std::vector<std::string>{"s"});
  EXPECT_EQ(row("row-p")[0].assignee_id, "p");
  EXPECT_EQ(ids_of(row("row-q")), std::vector<std::string>{"q-own"});
}

TEST_F(RestoreRowsTest, ASentSlotsRowIsRestoredEvenWhenNotListed) {
  store(slot_of("stale", "q", "2026-03-12T13:00:00.000Z", 60));
  Slot rowless = slot_of("rowless", "p", "2026-03-12T09:00:00.000Z", 60);
  rowless.row_id = "";
  // No row is listed, yet fresh names row-q, which makes that row one to restore: stale was not
  // sent and goes.
  ASSERT_TRUE(restore({}, {slot_of("fresh", "q", "2026-03-12T09:00:00.000Z", 60), rowless}).ok());
  EXPECT_EQ(ids_of(row("row-q")), std::vector<std::string>{"fresh"});
  EXPECT_EQ(everything().size(), 1u);  // the rowless slot is ignored
}

TEST_F(RestoreRowsTest, AnOverlapFailsTheWholeCallButTheHolesStayOpen) {
  store(slot_of("p1", "p", "2026-03-12T09:00:00.000Z", 60));
  store(slot_of("q1", "q", "2026-03-12T09:00:00.000Z", 60));
  const std::vector<Slot> before = everything();

  // x runs 09:00-10:00 and y 09:30-10:30, so they share half an hour in row-p. The slot sent for
  // row-q is fine by itself, and q1 still being stored shows that one bad row undoes the others.
  auto failed = restore({"row-q", "row-p"},
                        {slot_of("q2", "q", "2026-03-12T15:00:00.000Z", 60),
                         slot_of("x", "p", "2026-03-12T09:00:00.000Z", 60),
                         slot_of("y", "p", "2026-03-12T09:30:00.000Z", 60)},
                        std::vector<std::string>{"h1"});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error_text(), kOverlapRefusal);
  EXPECT_EQ(everything(), before);
  EXPECT_EQ(open_holes(), std::vector<std::string>{"h1"});
}

TEST_F(RestoreRowsTest, TheHolesItOpensBelongToThisDatabaseOnly) {
  // Task h1: a piece 09:00-10:00 and a later piece 14:00-15:00 with a free
  // gap between them, which the hole keeps.
  const Slot first = slot_of("h1", "p", "2026-03-12T09:00:00.000Z", 60);
  // part_of ties this piece to h1, and the hole is named by that same task id. The gap it keeps
  // open is 10:00-14:00.
  Slot later = slot_of("h1-b", "p", "2026-03-12T14:00:00.000Z", 60);
  later.part_of = "h1";
  later.sort_order = 1;
  auto snap = restore({"row-p"}, {first, later}, std::vector<std::string>{"h1"});
  ASSERT_TRUE(snap.ok()) << snap.error_text();
  EXPECT_EQ(snap->holes, std::vector<std::string>{"h1"});
  EXPECT_EQ(ids_of(row("row-p")), (std::vector<std::string>{"h1", "h1-b"}));

  // Another database in the same process, given the same rows without the
  // hole, has none open; this one keeps its own.
  TestDatabase other;
  {
    DbState::Lock held = other.state().lock();
    testing::insert_person(held.conn(), "p");
    testing::insert_person(held.conn(), "q", 1);
  }
  auto elsewhere = db_restore_rows(other.state(), db::kWholeSnapshot, {"row-p"}, {first, later}, std::nullopt,
                                   std::nullopt, fixed_clocks());
  ASSERT_TRUE(elsewhere.ok()) << elsewhere.error_text();
  EXPECT_TRUE(elsewhere->holes.empty());
  EXPECT_EQ(open_holes(), std::vector<std::string>{"h1"});
}

TEST_F(RestoreRowsTest, NothingSentChangesNothing) {
  store(slot_of("a", "p", "2026-03-12T09:00:00.000Z", 60));
  const std::vector<Slot> before = everything();
  // With no row named and no slot sent, no row is cleared; naming row-p with no slots would
  // instead ask for it to be emptied of everything but its history.
  auto snap = restore({}, {});
  ASSERT_TRUE(snap.ok());
  EXPECT_EQ(everything(), before);
  EXPECT_EQ(snap->slots.size(), 1u);
}

}  // namespace
}  // namespace tidemarrow::db
