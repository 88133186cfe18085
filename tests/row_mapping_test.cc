/*
 * Stores slots in a test database, changes single columns with plain SQL and reads the rows back,
 * to pin down how stored values become a Slot. insert_slot runs first, and an UPDATE after it can
 * put in kinds of value that a Slot has no way to hold. A required column that cannot be read
 * fails its row: the query for one slot hands back the error, while the queries for many leave
 * that row out. An optional column of the wrong kind, or one the query does not select, gives its
 * default instead.
 */
#include "store/row_mapping.hh"

#include <gtest/gtest.h>

#include "store/slot_queries.hh"
#include "support/db_fixture.hh"

namespace tidemarrow::db {
namespace {

using testing::make_slot;
using testing::must;
using testing::TestDatabase;

class RowMappingTest : public ::testing::Test {
 protected:
  // The slots in these tests all name "p" as their person, so p is stored before any of them.
  void SetUp() override { testing::insert_person(conn(), "p"); }
  Connection& conn() { return db_.conn(); }
  // Stores a plain slot, then changes one column to `value` (an SQL literal).
  void store_with(std::string_view id, std::string_view column, std::string_view value) {
    // A failed ASSERT leaves only this helper: the UPDATE is skipped, but the calling test runs
    // on.
    ASSERT_TRUE(insert_slot(conn(), make_slot(std::string(id), "p", "r"), "r").ok());
    must(conn(), "UPDATE slots SET " + std::string(column) + " = " + std::string(value) + " WHERE id = '" +
                     std::string(id) + "'");
  }

  TestDatabase db_;
};

TEST_F(RowMappingTest, EveryFieldGoesInAndComesBackUnderTheRowIdArgument) {
  // The slot's own row_id differs from the argument given to insert_slot below, so the read shows
  // which of the two was stored.
  Slot slot = make_slot("s1", "p", "ignored-row");
  slot.sort_order = -3;
  slot.status = SlotStatus::Reserved;
  slot.description = "<p>rich</p>";
  slot.duration_ms = Duration(5'400'000);
  slot.asana_gid = "1201";
  slot.deadline_at = deadline_of_text("2026-03-06T17:00:00.000Z");
  slot.asana_path = "Project / Parent";
  slot.locked = true;
  slot.asana_due = "2026-03-06";
  slot.part_of = "s0";
  slot.delta = "lunch";
  slot.estimate = true;
  slot.missed = 2;
  slot.due_prev = "2026-03-01";
  ASSERT_TRUE(insert_slot(conn(), slot, "row-p").ok());

  auto read = slot_by_id(conn(), "s1");
  ASSERT_TRUE(read.ok()) << read.error_text();
  // Comparing whole slots covers every field at once; only row_id may differ from what was put in.
  Slot expected = slot;
  expected.row_id = "row-p";
  EXPECT_EQ(*read, expected);
}

TEST_F(RowMappingTest, ColumnsOutsideTheRecordKeepTheirDefaultsAndAreNotRead) {
  ASSERT_TRUE(insert_slot(conn(), make_slot("s1", "p", "r"), "r").ok());
  // In SQL, || gives NULL as soon as one part is NULL, so the joined text also shows that none of
  // the three defaults is NULL. The empty piece before the first bar is asana_modified_at.
  auto outside = conn().query_one("SELECT asana_modified_at || '|' || asana_waiting || '|' || done_at FROM slots",
                                  [](const Statement& r) { return r.text(0); });
  EXPECT_EQ(*outside, "|0|0");
  // Whatever they hold, the mapping does not look at them.
  must(conn(), "UPDATE slots SET asana_modified_at = x'00', asana_waiting = 'x', done_at = 1.5");
  EXPECT_TRUE(slot_by_id(conn(), "s1").ok());
}

TEST_F(RowMappingTest, StatusTextsReadThroughTheOneParserAndUnknownOnesArePending) {
  struct Case {
    const char* stored;
    SlotStatus status;
  };
  // Two older-looking words map to a status of another name: "finished" to Done and "cancelled" to
  // Missed. The match is exact, so "Done" with a capital and "canceled" with one l both fall to
  // Pending.
  const Case cases[] = {
      {"pending", SlotStatus::Pending}, {"return", SlotStatus::Return},    {"started", SlotStatus::Started},
      {"done", SlotStatus::Done},       {"blocked", SlotStatus::Blocked},  {"reserved", SlotStatus::Reserved},
      {"missed", SlotStatus::Missed},   {"finished", SlotStatus::Done},    {"cancelled", SlotStatus::Missed},
      {"Done", SlotStatus::Pending},    {"canceled", SlotStatus::Pending}, {"", SlotStatus::Pending},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The slots of earlier cases stay stored, so each case needs an id of its own, s0 to s11.
    const std::string id = "s" + std::to_string(n++);
    store_with(id, "status", "'" + std::string(c.stored) + "'");
    auto slot = slot_by_id(conn(), id);
    ASSERT_TRUE(slot.ok()) << c.stored;
    EXPECT_EQ(slot->status, c.status) << c.stored;
  }
}

TEST_F(RowMappingTest, OptionalColumnsOfTheWrongKindGiveTheirDefaults) {
  // SQLite keeps a value it cannot convert to the column's type as it was given, so 'yes' stays a
  // text and 0.5 a real. Any whole number but 0 would be expected to count as true, as 2 does; 0.5
  // is not zero either, yet gives false because it is not an integer.
  store_with("two", "locked", "2");
  store_with("yes", "locked", "'yes'");
  store_with("word", "missed", "'often'");
  store_with("blob", "asana_gid", "x'31'");
  store_with("real", "estimate", "0.5");
  EXPECT_TRUE(slot_by_id(conn(), "two")->locked);
  EXPECT_FALSE(slot_by_id(conn(), "yes")->locked);
  EXPECT_EQ(slot_by_id(conn(), "word")->missed, 0);
  EXPECT_EQ(slot_by_id(conn(), "blob")->asana_gid, "");
  EXPECT_FALSE(slot_by_id(conn(), "real")->estimate);
}

TEST_F(RowMappingTest, ARequiredColumnOfTheWrongKindFailsTheWholeRow) {
  store_with("text", "sort_order", "'abc'");
  store_with("fraction", "duration_ms", "1.5");
  store_with("number", "title", "x'41'");
  store_with("good", "title", "'fine'");
  // The index counts the query's columns from 0, so moving columns in the select list changes
  // these texts.
  EXPECT_EQ(slot_by_id(conn(), "text").error_text(), "Invalid column type Text at index: 2, name: sort_order");
  EXPECT_EQ(slot_by_id(conn(), "fraction").error_text(), "Invalid column type Real at index: 6, name: duration_ms");
  EXPECT_FALSE(slot_by_id(conn(), "number").ok());
  // The same three bad rows do not fail the list: four slots are stored, one comes back.
  auto all = all_slots(conn());
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0].id, "good");
}

// A pass that reads views of the stored rows sees exactly the slots the
// copying query gives, the odd columns and the rows that do not map included.
TEST_F(RowMappingTest, ViewsOfARowReadAsItsCopiedSlots) {
  store_with("plain", "title", "'fine'");
  store_with("two", "locked", "2");
  store_with("word", "missed", "'often'");
  store_with("blob", "asana_gid", "x'31'");
  store_with("blob-title", "title", "x'41'");
  store_with("unknown", "status", "'whatever'");
  store_with("long", "description", "'" + std::string(5000, 'd') + "'");
  // Vectors compare element by element, so both reads must also agree on the order of the slots.
  must(conn(), "UPDATE slots SET sort_order = 3 WHERE id = 'plain'");
  auto copied = slots_of_row(conn(), "r");
  ASSERT_TRUE(copied.ok());
  std::vector<Slot> viewed;
  // The comparison runs after the visit has ended, so each Slot is built from its view inside the
  // callback.
  ASSERT_TRUE(visit_slots_of_row(conn(), "r", [&](const SlotRowView& v) { viewed.push_back(slot_from_view(v)); }).ok());
  EXPECT_EQ(viewed, *copied);
  EXPECT_EQ(viewed.size(), 6u);  // the slot with a blob for its title does not map
  std::vector<Slot> none;
  // A row id with no slots is no error; the callback is just not called.
  ASSERT_TRUE(visit_slots_of_row(conn(), "no-such-row", [&](const SlotRowView& v) { none.push_back(slot_from_view(v)); }).ok());
  EXPECT_TRUE(none.empty());
}

TEST_F(RowMappingTest, ColumnsAreFoundByNameInAnyOrderAndMissingOptionalOnesDefault) {
  ASSERT_TRUE(insert_slot(conn(), make_slot("s1", "p", "r"), "r").ok());
  // The stored values differ from the defaults, so false and "" below can only come from the
  // columns missing in the query.
  must(conn(), "UPDATE slots SET locked = 1, part_of = 's0'");
  auto stmt = conn().prepare(
      "SELECT end_at, start_at, duration_ms, description, title, status, sort_order, assignee_id, id, 'extra' AS "
      "more FROM slots");
  ASSERT_TRUE(stmt.ok());
  // slot_from_row reads the statement's current row, so a step has to come first.
  ASSERT_TRUE(*stmt->step());
  auto slot = slot_from_row(*stmt);
  ASSERT_TRUE(slot.ok()) << slot.error_text();
  EXPECT_EQ(slot->id, "s1");
  EXPECT_EQ(testing::text_of(slot->end_at), "2026-03-02T10:00:00.000Z");
  EXPECT_EQ(slot->row_id, "");
  EXPECT_FALSE(slot->locked);
  EXPECT_EQ(slot->part_of, "");

  // duration_ms, required as well, is also missing here, but the error names title.
  auto without_title = conn().prepare("SELECT id, assignee_id, sort_order, status FROM slots");
  ASSERT_TRUE(*without_title->step());
  EXPECT_EQ(slot_from_row(*without_title).error_text(), "Invalid column name: title");
}

}  // namespace
}  // namespace tidemarrow::db
