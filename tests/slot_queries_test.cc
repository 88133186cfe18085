/*
 * Checks the read queries over the slots table: by row, by id and all at once. The fixture stores
 * four slots for two people. The tests then damage a row or drop the table to show which problems
 * are passed over and which are returned as an error.
 */
#include "store/slot_queries.hh"

#include <gtest/gtest.h>

#include "store/row_mapping.hh"
#include "support/db_fixture.hh"

namespace tidemarrow::db {
namespace {

using testing::make_slot;
using testing::must;
using testing::TestDatabase;

std::vector<std::string> ids_of(const std::vector<Slot>& slots) {
  std::vector<std::string> ids;
  for (const Slot& s : slots) ids.push_back(s.id);
  return ids;
}

class SlotQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::insert_person(conn(), "p");
    testing::insert_person(conn(), "q", 1);
    // Row p gets b before a, so a result in insertion order would fail the sort test.
    store("b", "p", "row-p", 2);
    store("a", "p", "row-p", 1);
    store("c", "q", "row-q", 0);
    store("d", "p", "row-p", 3);
  }
  void store(std::string id, std::string person, std::string row, std::int64_t order) {
    Slot slot = make_slot(id, person, row);
    slot.sort_order = order;
    ASSERT_TRUE(insert_slot(conn(), slot, row).ok());
  }
  Connection& conn() { return db_.conn(); }

  TestDatabase db_;
};

TEST_F(SlotQueriesTest, SlotsOfARowComeBySortOrder) {
  EXPECT_EQ(ids_of(*slots_of_row(conn(), "row-p")), (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(ids_of(*slots_of_row(conn(), "row-q")), (std::vector<std::string>{"c"}));
  auto none = slots_of_row(conn(), "row-nobody");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST_F(SlotQueriesTest, AllSlotsLeaveOutRowsThatDoNotMap) {
  // SQLite keeps 1.5 as a real number even in an integer column, so the row no longer maps to a
  // Slot. The list queries skip it and return the other three instead of failing.
  must(conn(), "UPDATE slots SET sort_order = 1.5 WHERE id = 'b'");
  auto all = all_slots(conn());
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->size(), 3u);
  EXPECT_EQ(ids_of(*slots_of_row(conn(), "row-p")), (std::vector<std::string>{"a", "d"}));
}

TEST_F(SlotQueriesTest, SlotByIdFailsForAnIdThatIsNotStored) {
  EXPECT_EQ(slot_by_id(conn(), "c")->assignee_id, "q");
  EXPECT_EQ(slot_by_id(conn(), "zzz").error_text(), "Query returned no rows");
}

TEST_F(SlotQueriesTest, QueriesFailWithTheDatabaseMessageWhenTheTableIsGone) {
  // With foreign keys on, SQLite deletes the rows of a table before dropping it, which rows in
  // other tables could block.
  must(conn(), "PRAGMA foreign_keys = OFF; DROP TABLE slots");
  EXPECT_EQ(all_slots(conn()).error_text(), "no such table: slots");
  EXPECT_EQ(slots_of_row(conn(), "row-p").error_text(), "no such table: slots");
  EXPECT_EQ(slot_by_id(conn(), "a").error_text(), "no such table: slots");
}

TEST_F(SlotQueriesTest, StoredTimesCompareInTimeOrderAsText) {
  Slot early = make_slot("early", "q", "row-t", "2026-03-02T09:00:00.000Z");
  Slot late = make_slot("late", "q", "row-t", "2026-03-10T08:00:00.000Z");
  ASSERT_TRUE(insert_slot(conn(), late, "row-t").ok());
  ASSERT_TRUE(insert_slot(conn(), early, "row-t").ok());
  // Text order equals time order because each part has a fixed width: "02" sorts before "10",
  // where a bare "2" would come after it. The later slot is inserted first so that insertion order
  // cannot pass.
  auto stmt = conn().prepare("SELECT * FROM slots WHERE row_id = 'row-t' ORDER BY start_at");
  EXPECT_EQ(ids_of(collect_slots(*stmt).value()), (std::vector<std::string>{"early", "late"}));
}

}  // namespace
}  // namespace tidemarrow::db
