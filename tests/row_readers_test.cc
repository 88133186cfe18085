/*
 * Checks the readers that fetch small, typed results about people, rows, slots and meta keys,
 * rather than whole slots. The fixture stores p, led by q and in department t1, with two rows, and
 * q with one; the tests add slots to these rows and compare what each reader gives. Many of the
 * slots are there to be left out, so the expected lists show the filters as much as the columns.
 */
#include "store/row_readers.hh"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/meta.hh"
#include "store/row_mapping.hh"
#include "store/sql/row_collect.hh"
#include "support/db_fixture.hh"

namespace tidemarrow::db {
namespace {

using testing::make_slot;
using testing::must;
using testing::TestDatabase;

class RowReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::insert_person(conn(), "p");
    testing::insert_person(conn(), "q", 1);
    must(conn(), "UPDATE assignees SET asana_gid = 'gp', team_id = 't1', lead_id = 'q' WHERE id = 'p'");
    // p has two rows, so there is a choice of first row. q's only row has 5 as its third value and
    // still counts as q's first, so a first row need not hold 0.
    must(conn(), "INSERT INTO person_rows VALUES ('row-p', 'p', 0), ('row-p2', 'p', 1), ('row-q', 'q', 5)");
  }
  // insert_slot takes the row from its argument, so the slot's own row_id is passed on to make it
  // count.
  void store(Slot slot) { ASSERT_TRUE(insert_slot(conn(), slot, slot.row_id).ok()); }
  Connection& conn() { return db_.conn(); }

  TestDatabase db_;
};

TEST_F(RowReadersTest, TheStopPolicyTurnsTheFirstBadRowIntoTheError) {
  // The column n has no declared type, so SQLite keeps 1 as an integer and reading it as text
  // fails.
  must(conn(), "CREATE TABLE t (n); INSERT INTO t VALUES ('a'), (1), ('b')");
  auto read = [](const Statement& row) { return row.text(0); };
  EXPECT_EQ(query_rows(conn(), "SELECT n FROM t ORDER BY rowid", RowPolicy::Stop, read).error_text(),
            "Invalid column type Integer at index: 0, name: n");
  EXPECT_EQ(*query_rows(conn(), "SELECT n FROM t ORDER BY rowid", RowPolicy::Skip, read),
            (std::vector<std::string>{"a", "b"}));
  // Skip covers only rows that cannot be read; a statement that cannot be prepared is still an
  // error.
  EXPECT_EQ(query_rows(conn(), "SELECT n FROM nowhere", RowPolicy::Skip, read).error_text(), "no such table: nowhere");
}

TEST_F(RowReadersTest, PeopleQueriesReadLeadsAndMembers) {
  // A person without a lead is listed with an empty lead, not left out.
  EXPECT_EQ(*person_leads(conn()), (std::vector<PersonLead>{{"p", "q"}, {"q", ""}}));
  EXPECT_EQ(*department_member_ids(conn(), "t1"), (std::vector<std::string>{"p"}));
  EXPECT_TRUE(department_member_ids(conn(), "t2")->empty());
}

TEST_F(RowReadersTest, AsanaQueriesReadLinkedSlots) {
  Slot open = make_slot("s1", "p", "row-p");
  open.asana_gid = "task-1";
  Slot done = make_slot("s2", "p", "row-p");
  done.asana_gid = "task-1";
  done.status = SlotStatus::Done;
  store(open);
  store(done);
  // Both slots carry task-1, but only s2 gets a stamp. The stamps therefore hold one entry for the
  // task, with m2 and not the empty stamp of s1.
  must(conn(), "UPDATE slots SET asana_modified_at = 'm2', asana_waiting = 1 WHERE id = 's2'");
  EXPECT_EQ(*open_slots_of_asana_task(conn(), "task-1"), (std::vector<SlotAndPersonGid>{{"s1", "gp"}}));
  EXPECT_EQ(*asana_change_stamps(conn()), (std::map<std::string, std::string>{{"task-1", "m2"}}));
  // The second text of a SlotText depends on the query: the task for waiting slots, the change
  // stamp for done ones.
  EXPECT_EQ(*waiting_slots_of_row(conn(), "row-p"), (std::vector<SlotText>{{"s2", "task-1"}}));
  EXPECT_EQ(*done_slots_of_row(conn(), "row-p"), (std::vector<SlotText>{{"s2", "m2"}}));
}

TEST_F(RowReadersTest, RowQueriesFindOfflineRowsAndFirstRows) {
  Slot offline_p = make_slot("o1", "p", "row-p");
  offline_p.delta = "morning";
  Slot offline_q = make_slot("o2", "q", "row-q");
  offline_q.delta = "lunch";
  Slot rowless = make_slot("o3", "q", "");
  rowless.delta = "lunch";
  store(offline_p);
  store(offline_q);
  store(rowless);
  auto all = offline_rows(conn(), std::nullopt);
  // Three slots have a delta, but o3 lies in no row, so only row-p and row-q are found.
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ(*offline_rows(conn(), std::string_view("q")), (std::vector<RowOfPerson>{{"row-q", "q"}}));
  auto firsts = *first_rows(conn());
  // Sorted here so that the check does not depend on the order in which first_rows lists the
  // people.
  std::sort(firsts.begin(), firsts.end(), [](auto& a, auto& b) { return a.row_id < b.row_id; });
  EXPECT_EQ(firsts, (std::vector<RowOfPerson>{{"row-p", "p"}, {"row-q", "q"}}));
  // row-p2 counts here too, though it holds no slot and is not p's first row.
  EXPECT_EQ(rows_with_person_names(conn())->size(), 3u);
}

TEST_F(RowReadersTest, BreakSlotQueriesReadTheirColumns) {
  Slot later = make_slot("b2", "p", "row-p", "2026-03-02T13:00:00.000Z");
  later.title = "Break";
  later.status = SlotStatus::Blocked;
  Slot earlier = make_slot("b1", "p", "row-p", "2026-03-02T12:00:00.000Z");
  earlier.title = "Delta";
  earlier.status = SlotStatus::Blocked;
  Slot kinded = make_slot("b3", "p", "row-p", "2026-03-02T08:00:00.000Z");
  kinded.title = "Flex-Break";
  kinded.status = SlotStatus::Blocked;
  kinded.delta = "lunch";
  store(later);
  store(earlier);
  store(kinded);
  // b3 is left out because it already has a delta. b1 comes before b2 although b2 was stored
  // first. The length is in milliseconds: 3'600'000 is one hour.
  EXPECT_EQ(*unkinded_break_slots(conn()),
            (std::vector<BlockedBreakSlot>{{"b1", "row-p", "2026-03-02T12:00:00.000Z", 3'600'000},
                                           {"b2", "row-p", "2026-03-02T13:00:00.000Z", 3'600'000}}));
  // This query takes b3 as well, whatever its delta.
  EXPECT_EQ(blocked_break_slot_starts(conn())->size(), 3u);
}

TEST_F(RowReadersTest, FlexKeysAreKeptOnlyWithAWholeNumberAtOrAboveTheBound) {
  // The number is what follows the prefix "flex:r:", with an optional sign. No digits, trailing
  // letters and a value too large for 64 bits all drop the key. The last two keys have other
  // prefixes, one differing only in case.
  for (const char* key : {"flex:r:-5", "flex:r:10", "flex:r:+20", "flex:r:", "flex:r:+", "flex:r:-", "flex:r:12a",
                          "flex:r:99999999999999999999", "flex:r:3", "flex:rx:50", "flex:R:50"}) {
    ASSERT_TRUE(set_meta_flag(conn(), key).ok());
  }
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  // With the bound 4, the key ending in 3 is dropped while 10 and +20 stay. Sorting is by text,
  // where "+" comes before "-" and both before digits.
  EXPECT_EQ(sorted(*meta_keys_at_or_above(conn(), "flex:r:", 4)),
            (std::vector<std::string>{"flex:r:+20", "flex:r:10"}));
  // The bound itself is included, so -5 is kept here; raising it to -4 below leaves 3, 10 and +20.
  EXPECT_EQ(sorted(*meta_keys_at_or_above(conn(), "flex:r:", -5)),
            (std::vector<std::string>{"flex:r:+20", "flex:r:-5", "flex:r:10", "flex:r:3"}));
  EXPECT_EQ(meta_keys_at_or_above(conn(), "flex:r:", -4)->size(), 3u);
}

}  // namespace
}  // namespace tidemarrow::db
