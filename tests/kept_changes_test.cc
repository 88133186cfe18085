/*
 * Checks which rows and groups the change log reports after a single write to the slots table.
 * Each case gets a new database holding slot a in row-p1 and slot b in no row, both of person p1.
 * The log is installed and drained once, the case's statement runs, and a second drain must give
 * exactly the expected sets.
 */
#include "store/schema/kept_changes.hh"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "store/row_mapping.hh"
#include "support/db_fixture.hh"

namespace tidemarrow::db {
namespace {

using testing::must;
using testing::TestDatabase;

using Texts = std::set<std::string, std::less<>>;

// A slot write is noted by each place it left and reached, whatever the
// statement changed: the kept timeline rebuilds exactly those groups.
TEST(KeptChangesTest, ASlotWriteNotesThePlacesItLeftAndReached) {
  struct Case {
    const char* what;
    const char* write;
    // An empty string stands for a slot that lies in no row.
    Texts rows;
    // A slot in a row counts under its row id, one without a row under its person's id. Taking a
    // out of row-p1 therefore gives row-p1 and p1.
    Texts groups;
  };
  // A changed person shows up in the groups only for a slot without a row: b gives p1 and p2,
  // whereas a, moved between rows, gives just the two row ids.
  const std::vector<Case> cases = {
      {"a time in place", "UPDATE slots SET start_at = '2026-03-02T09:30:00.000Z' WHERE id = 'a'", {"row-p1"}, {"row-p1"}},
      {"nothing changed", "UPDATE slots SET sort_order = sort_order WHERE id = 'a'", {"row-p1"}, {"row-p1"}},
      {"into another row", "UPDATE slots SET row_id = 'row-p2' WHERE id = 'a'", {"row-p1", "row-p2"},
       {"row-p1", "row-p2"}},
      {"out of its row", "UPDATE slots SET row_id = '' WHERE id = 'a'", {"row-p1", ""}, {"row-p1", "p1"}},
      {"to another person without a row", "UPDATE slots SET assignee_id = 'p2' WHERE id = 'b'", {""}, {"p1", "p2"}},
      {"many in one statement", "UPDATE slots SET status = 'started'", {"row-p1", ""}, {"row-p1", "p1"}},
      {"row and person with other fields",
       "UPDATE slots SET title = 'x', assignee_id = 'p2', row_id = 'row-p2' WHERE id = 'a'", {"row-p1", "row-p2"},
       {"row-p1", "row-p2"}},
      {"into another row by an upsert",
       "INSERT INTO slots (id, assignee_id, sort_order, status, title, duration_ms, start_at, end_at, row_id) "
       "VALUES ('a', 'p1', 0, 'pending', 'a', 0, '', '', 'row-p1') ON CONFLICT (id) DO UPDATE SET row_id = 'row-p2'",
       {"row-p1", "row-p2"}, {"row-p1", "row-p2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDatabase db;
    Connection& conn = db.conn();
    testing::insert_person(conn, "p1");
    testing::insert_person(conn, "p2", 1);
    ASSERT_TRUE(insert_slot(conn, testing::make_slot("a", "p1", "row-p1"), "row-p1").ok());
    ASSERT_TRUE(insert_slot(conn, testing::make_slot("b", "p1", ""), "").ok());
    ASSERT_TRUE(install_change_log(conn).ok());
    KeptChanges before;
    // Takes out whatever the log holds before the write, so the next drain reports that write
    // alone.
    ASSERT_TRUE(drain_change_log(conn, before).ok());

    must(conn, c.write);
    KeptChanges noted;
    ASSERT_TRUE(drain_change_log(conn, noted).ok());
    EXPECT_EQ(noted.rows, c.rows);
    EXPECT_EQ(noted.groups, c.groups);
  }
}

}  // namespace
}  // namespace tidemarrow::db
