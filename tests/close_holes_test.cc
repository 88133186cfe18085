/*
 * Exercises closing the open holes of given pieces: the rows they lie in are laid out again
 * without the gap, saved, and returned as a snapshot. Two people each get a row with a gap held
 * open by an entry in the connection's open holes. The expected layout comes from running the
 * scheduling pass on the stored row with no holes. Each helper takes the state's lock and lets it
 * go on return, so the operation is called with none held.
 */
#include "ops/slots/close_holes.hh"

#include <gtest/gtest.h>

#include "store/row_mapping.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "support/db_fixture.hh"
#include "support/scheduling_fixtures.hh"
#include "timeline/math/pass/scheduling_pass.hh"

namespace tidemarrow::db {
namespace {

using namespace testing_rows;
using testing::must;
using testing::TestDatabase;

// Before the test week, so every slot is inside the snapshot's window.
Clocks fixed_clocks() { return Clocks{[] { return UtcMs(kMonday.ms()); }, [] { return kMonday; }}; }

// Person and row change together, so the slot lands wholly in the second person's row.
Slot of_p2(Slot s) {
  s.assignee_id = "p2";
  s.row_id = "row-p2";
  return s;
}

// Task `task`: a first piece 09:00-10:00 and a later piece 14:00-16:00 that
// only the open hole behind the first piece keeps apart.
std::vector<Slot> holed_row(const std::string& task, Slot (*person)(Slot)) {
  return {person(slot(task, at(0, 9), 60)), person(with_order(piece_of(slot(task + "-b", at(0, 14), 120), task), 1))};
}
Slot of_p1(Slot s) { return s; }

// The rows hold tasks A and C; "unrelated" is an open hole with no slot behind it.
class CloseHolesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    with_conn([&](Connection& c) {
      testing::insert_person(c, "p1");
      testing::insert_person(c, "p2", 1);
      for (const Slot& s : holed_row("A", of_p1)) ASSERT_TRUE(insert_slot(c, s, s.row_id).ok());
      for (const Slot& s : holed_row("C", of_p2)) ASSERT_TRUE(insert_slot(c, s, s.row_id).ok());
      c.open_holes().add({"A", "C", "unrelated"});
    });
  }
  template <class F>
  void with_conn(F f) {
    DbState::Lock held = db_.state().lock();
    f(held.conn());
  }
  std::vector<Slot> row(std::string_view id) {
    DbState::Lock held = db_.state().lock();
    return *slots_of_row(held.conn(), id);
  }
  // What the row pass makes of a stored row once its hole is closed.
  std::vector<Slot> closed_layout(std::string_view id) {
    OpenHoles none;
    return schedule_rows(cal, none, row(id), {});
  }
  // The database's open holes.
  std::vector<std::string> open_holes() {
    DbState::Lock held = db_.state().lock();
    return held.conn().open_holes().ids();
  }

  TestDatabase db_;
  // Initialised from db_, so it must stay declared after it.
  testing::TestCalendar cal = db_.calendar();
};

TEST_F(CloseHolesTest, EachRowOfTheGivenPiecesIsLaidOutOnceAndSaved) {
  const std::vector<Slot> before_p1 = row("row-p1");
  // Taken before the call, because it reads the stored row; afterwards it would compare the result
  // with itself.
  const std::vector<Slot> want_p1 = closed_layout("row-p1");
  const std::vector<Slot> want_p2 = closed_layout("row-p2");
  ASSERT_EQ(open_holes(), (std::vector<std::string>{"A", "C", "unrelated"}));
  ASSERT_FALSE(same_layout(before_p1, want_p1));
  // With the hole closed, the 60 and 120 minute pieces join into one slot of three hours.
  ASSERT_EQ(dump_row(want_p1), "Mon 09:00-12:00 A pending\n");

  // "A" and "A-b" lie in the same row, and "gone" names no slot, which must not fail the call.
  auto snap = db_close_holes(db_.state(), {"A", "gone", "A-b", "C"}, db::kWholeSnapshot, fixed_clocks());
  ASSERT_TRUE(snap.ok()) << snap.error_text();
  EXPECT_TRUE(same_layout(row("row-p1"), want_p1));
  EXPECT_TRUE(same_layout(row("row-p2"), want_p2));
  // "unrelated" names no stored slot: the snapshot's load prunes it.
  EXPECT_TRUE(open_holes().empty());
  EXPECT_TRUE(snap->holes.empty());
}

TEST_F(CloseHolesTest, NoIdsChangesNoRow) {
  const std::vector<Slot> before = row("row-p1");
  auto snap = db_close_holes(db_.state(), {}, db::kWholeSnapshot, fixed_clocks());
  ASSERT_TRUE(snap.ok());
  EXPECT_EQ(row("row-p1"), before);
}

// The trigger refuses updates of the second row only, so the first could be saved, yet it must
// read as before. The open holes are not rolled back with the rows: A and C stay closed.
TEST_F(CloseHolesTest, AFailingRowUndoesEveryRowButTheHolesStayClosed) {
  with_conn([](Connection& c) {
    must(c,
         "CREATE TRIGGER frozen BEFORE UPDATE ON slots WHEN OLD.row_id = 'row-p2' "
         "BEGIN SELECT RAISE(ABORT, 'row-p2 is frozen'); END");
  });
  const std::vector<Slot> before = row("row-p1");
  auto snap = db_close_holes(db_.state(), {"A", "C"}, db::kWholeSnapshot, fixed_clocks());
  ASSERT_FALSE(snap.ok());
  EXPECT_EQ(snap.error_text(), "row-p2 is frozen");
  EXPECT_EQ(row("row-p1"), before);
  // "unrelated" is still there because the failed call never got as far as the load that prunes
  // it.
  EXPECT_EQ(open_holes(), std::vector<std::string>{"unrelated"});
}

}  // namespace
}  // namespace tidemarrow::db
