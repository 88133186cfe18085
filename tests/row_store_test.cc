#include "store/row_store.hh"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store/row_mapping.hh"
#include "store/slot_queries.hh"
#include "support/db_fixture.hh"
#include "support/scheduling_fixtures.hh"

namespace tidemarrow::db {
namespace {

using namespace testing_rows;
using testing::must;
using testing::TestDatabase;

// The plain form of the same write: every stored slot of the row that is
// not listed deleted (its comments handed to the first listed piece of its
// task, or deleted), then every listed slot updated where it is stored or
// inserted. What the row store writes must leave the file exactly as this
// does.
void rewrite_every_slot(Connection& conn, std::string_view row_id, const std::vector<Slot>& listed) {
  std::vector<std::pair<std::string, std::string>> stored;
  const auto before = slots_of_row(conn, row_id);
  ASSERT_TRUE(before.ok());
  for (const Slot& s : *before) stored.emplace_back(s.id, s.task_id());
  for (const auto& [id, task] : stored) {
    const Slot* heir = nullptr;
    bool listed_id = false;
    for (const Slot& s : listed) {
      if (s.id == id) listed_id = true;
      if (heir == nullptr && s.task_id() == task) heir = &s;
    }
    if (listed_id) continue;
    if (heir != nullptr) {
      ASSERT_TRUE(conn.execute("UPDATE comments SET slot_id = ?1 WHERE slot_id = ?2", heir->id, id).ok());
    } else {
      ASSERT_TRUE(conn.execute("DELETE FROM comments WHERE slot_id = ?1", id).ok());
    }
    ASSERT_TRUE(conn.execute("DELETE FROM slots WHERE id = ?1", id).ok());
  }
  for (const Slot& s : listed) {
    const auto found = conn.query_optional(
        "SELECT 1 FROM slots WHERE id = ?1", [](const Statement&) -> Result<bool> { return true; }, s.id);
    ASSERT_TRUE(found.ok());
    if (found->has_value()) {
      ASSERT_TRUE(conn.execute("UPDATE slots SET sort_order = ?1, start_at = ?2, end_at = ?3, duration_ms = ?4, "
                               "row_id = ?5, assignee_id = ?6, part_of = ?7, missed = ?9, status = ?10, delta = ?11 "
                               "WHERE id = ?8",
                               s.sort_order, testing::text_of(s.start_at), testing::text_of(s.end_at), s.duration_ms.ms(), row_id, s.assignee_id, s.part_of,
                               s.id, s.missed, status_name(s.status), s.delta)
                      .ok());
    } else {
      ASSERT_TRUE(insert_slot(conn, s, row_id).ok());
      if (!s.part_of.empty()) {
        ASSERT_TRUE(conn.execute("UPDATE slots SET asana_modified_at = COALESCE((SELECT asana_modified_at FROM "
                                 "slots WHERE id = ?1), '') WHERE id = ?2",
                                 s.part_of, s.id)
                        .ok());
      }
    }
  }
}

class RowStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::insert_person(conn(), "p1");
    testing::insert_person(conn(), "p2", 1);
    // Counts the slot writes SQLite runs, changed or not.
    must(conn(), "CREATE TEMP TABLE written (n INTEGER)");
    must(conn(), "INSERT INTO written VALUES (0)");
    for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
      must(conn(), std::string("CREATE TEMP TRIGGER count_") + event + " AFTER " + event +
                       " ON main.slots BEGIN UPDATE written SET n = n + 1; END");
    }
  }
  Connection& conn() { return db_.conn(); }

  void store(const Slot& s) { ASSERT_TRUE(insert_slot(conn(), s, s.row_id).ok()); }

  // Every row of the tables a save touches, with its rowid: the slots, the
  // comments and the rows' marks.
  std::string file_text() {
    std::string text;
    for (const char* table : {"slots", "comments", "offline_checks"}) {
      const auto columns = conn().query_one(
          "SELECT group_concat('quote(\"' || name || '\")', ' || ''|'' || ') FROM pragma_table_info(?1)",
          [](const Statement& row) { return row.text(0); }, std::string(table));
      EXPECT_TRUE(columns.ok());
      const auto rows = conn().query_one("SELECT COALESCE(group_concat(line, char(10)), '') FROM (SELECT rowid || ':' || " +
                                             *columns + " AS line FROM " + table + " ORDER BY rowid)",
                                         [](const Statement& row) { return row.text(0); });
      EXPECT_TRUE(rows.ok()) << rows.error_text();
      text += std::string(table) + "\n" + *rows + "\n";
    }
    return text;
  }
  std::int64_t writes() {
    return *conn().query_one("SELECT n FROM written", [](const Statement& r) { return r.integer(0); });
  }

  // Stores `listed` both ways from the same file and expects the same
  // file; hands back the number of slot writes the row store ran.
  std::int64_t expect_stored_as_rewritten(const std::vector<Slot>& listed, const char* what) {
    must(conn(), "SAVEPOINT both_ways");
    rewrite_every_slot(conn(), "row-p1", listed);
    const std::string rewritten = file_text();
    must(conn(), "ROLLBACK TO both_ways");
    must(conn(), "UPDATE written SET n = 0");
    const auto as_stored = read_row_as_stored(conn(), "row-p1");
    EXPECT_TRUE(as_stored.ok()) << what;
    const Status stored = store_row_content(conn(), "row-p1", listed, *as_stored);
    EXPECT_TRUE(stored.ok()) << what << ": " << stored.error_text();
    const std::int64_t ran = writes();
    EXPECT_EQ(file_text(), rewritten) << what;
    must(conn(), "RELEASE both_ways");
    return ran;
  }

  TestDatabase db_;
};

Slot ordered(Slot s, std::int64_t order) { return with_order(std::move(s), order); }

TEST_F(RowStoreTest, StoresWhatARewriteOfEverySlotStoresAndWritesOnlyWhatChanged) {
  struct Case {
    const char* name;
    std::vector<Slot> listed;
    std::int64_t writes;  // slot writes the row store runs
  };
  // Stored: a..f at orders 0..5, one hour each from 09:00 on day 0, a
  // comment on e; g in the other row.
  const auto stored = [](int i) { return ordered(slot(std::string(1, static_cast<char>('a' + i)), at(0, 9 + i), 60), i); };
  const auto moved = [&](int i, std::int64_t order) { return ordered(stored(i), order); };
  const Case cases[] = {
      {"the row as stored", {stored(0), stored(1), stored(2), stored(3), stored(4), stored(5)}, 0},
      {"a new slot first moves the rest by one place",
       {ordered(slot("n", at(0, 8), 60), 0), moved(0, 1), moved(1, 2), moved(2, 3), moved(3, 4), moved(4, 5),
        moved(5, 6)},
       7},
      {"two runs moving by different amounts",
       {moved(0, 2), moved(1, 3), moved(2, 4), moved(3, 1), moved(4, 0), stored(5)},
       5},
      {"two runs moving up, the lower one onto the orders of the upper one",
       {moved(0, 2), moved(1, 3), ordered(slot("c", at(0, 20), 60), 4), moved(3, 5), moved(4, 6), moved(5, 7)},
       6},
      {"a slot gone, its comment handed to a piece of its task", {stored(0), piece_of(stored(1), "e"), stored(2)}, 4},
      {"a changed status and start", {stored(0), slot("b", at(0, 14), 30, SlotStatus::Done), stored(2)}, 4},
      {"a slot of the other row moves in", {stored(0), ordered(slot("g", at(0, 20), 60), 1)}, 6},
      {"an id listed twice", {moved(0, 3), moved(0, 4), stored(1)}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    must(conn(), "DELETE FROM slots; DELETE FROM comments; DELETE FROM offline_checks");
    for (int i = 0; i < 6; ++i) store(stored(i));
    Slot other = slot("g", at(1, 9), 60);
    other.assignee_id = "p2";
    other.row_id = "row-p2";
    store(other);
    must(conn(), "INSERT INTO comments (id, slot_id, author_id, body, created_at) VALUES ('c', 'e', 'p1', 'x', 'y')");
    EXPECT_EQ(expect_stored_as_rewritten(c.listed, c.name), c.writes);
  }
}

// Each field a save writes, changed alone or with others, on a slot the
// row holds: only that slot is written, and the file ends as a rewrite of
// every field leaves it.
TEST_F(RowStoreTest, EachChangedFieldIsStoredAsARewriteStoresIt) {
  const auto stored = [](int i) { return ordered(slot(std::string(1, static_cast<char>('a' + i)), at(0, 9 + i), 60), i); };
  const auto changed = [&](auto change) {
    Slot b = stored(1);
    change(b);
    return std::vector<Slot>{stored(0), b, stored(2)};
  };
  struct Case {
    const char* name;
    std::vector<Slot> listed;
  };
  const Case cases[] = {
      {"order", changed([](Slot& s) { s.sort_order = 7; })},
      {"start and end", changed([](Slot& s) { s = place_slot(s, at(0, 15), s.duration_ms); })},
      {"end and length", changed([](Slot& s) { s = place_slot(s, s.start_at, 30 * kMin); })},
      {"person", changed([](Slot& s) { s.assignee_id = "p2"; })},
      {"task", changed([](Slot& s) { s.part_of = "a"; })},
      {"missed days", changed([](Slot& s) { s.missed = 2; })},
      {"status", changed([](Slot& s) { s.status = SlotStatus::Started; })},
      {"kind of Offline part", changed([](Slot& s) { s.delta = "lunch"; })},
      {"kind and start", changed([](Slot& s) {
         s.delta = "morning";
         s = place_slot(s, at(0, 16), s.duration_ms);
       })},
      {"everything", changed([](Slot& s) {
         s = place_slot(s, at(1, 8), 90 * kMin);
         s.sort_order = 9;
         s.assignee_id = "p2";
         s.part_of = "c";
         s.missed = 1;
         s.status = SlotStatus::Done;
         s.delta = "evening";
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    must(conn(), "DELETE FROM slots; DELETE FROM offline_checks");
    for (int i = 0; i < 3; ++i) store(stored(i));
    EXPECT_EQ(expect_stored_as_rewritten(c.listed, c.name), 1);
  }
}

// Many slots changing the same fields, some of them named with texts a
// JSON string would carry escaped or as other bytes, beside slots changing
// other fields: each is written once, as a rewrite writes it.
TEST_F(RowStoreTest, SlotsChangingTheSameFieldsAreStoredAsARewriteStoresThem) {
  const std::vector<std::string> ids = {"a", "b\"q", "c\\d", "\xc3\xa9t\xc3\xa9", "tab\tid", "f", "g", "h"};
  must(conn(), "DELETE FROM slots; DELETE FROM offline_checks");
  std::vector<Slot> listed;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    Slot s = ordered(slot(ids[i], at(0, 8 + static_cast<int>(i)), 60), static_cast<std::int64_t>(i));
    s.delta = i % 2 == 0 ? "morning" : "";
    store(s);
    if (i < 6) s = place_slot(s, s.start_at + 30 * kMin, s.duration_ms);  // the same two times
    if (i % 2 == 0) s.delta = "lunch";                                  // and the kind too
    if (i == 7) s.missed = 3;
    listed.push_back(s);
  }
  EXPECT_EQ(expect_stored_as_rewritten(listed, "many alike"), 8);
}

// Rows of every size around the sizes in which alike slots are written
// together, with a slot changing other fields in between: each slot is
// written once, as a rewrite writes it, none twice and none left out.
TEST_F(RowStoreTest, RowsOfAnySizeAreStoredAsARewriteStoresThem) {
  for (const int count : {2, 7, 8, 9, 24, 25, 63, 64, 65, 89, 130}) {
    SCOPED_TRACE(count);
    must(conn(), "DELETE FROM slots; DELETE FROM offline_checks");
    std::vector<Slot> listed;
    for (int i = 0; i < count; ++i) {
      Slot s = ordered(slot("s" + std::to_string(i), at(i / 10, 8 + i % 10), 30), i);
      store(s);
      s = place_slot(s, s.start_at + 15 * kMin, s.duration_ms);
      if (i == count / 2) s.delta = "lunch";
      listed.push_back(s);
    }
    EXPECT_EQ(expect_stored_as_rewritten(listed, "alike"), count);
  }
}

// The slots of a row lie in the table in any order: stored from the last
// place to the first, and with another row's slots between them, each is
// still written where it lies.
TEST_F(RowStoreTest, SlotsLyingOutOfOrderInTheTableAreStoredAsARewriteStoresThem) {
  must(conn(), "DELETE FROM slots; DELETE FROM offline_checks");
  std::vector<Slot> listed;
  for (int i = 7; i >= 0; --i) {
    Slot s = ordered(slot("s" + std::to_string(i), at(0, 8 + i), 60), i);
    store(s);
    Slot other = slot("o" + std::to_string(i), at(0, 8 + i), 60);
    other.row_id = "row-p2";
    store(other);
    s = ordered(place_slot(s, s.start_at + 30 * kMin, s.duration_ms), i + 2);  // all alike
    if (i % 3 == 0) s = ordered(s, i + 1);                                      // some by another amount
    listed.insert(listed.begin(), s);
  }
  EXPECT_EQ(expect_stored_as_rewritten(listed, "out of order"), 8);
}

// Stored values the row mapping reads loosely are written as a rewrite
// writes them, and a stored slot it cannot map is never moved along.
TEST_F(RowStoreTest, LooselyReadStoredValuesAreRewritten) {
  const char* loose[] = {
      "UPDATE slots SET status = 'cancelled' WHERE id = 'b'",  // reads as missed
      "UPDATE slots SET missed = 'x' WHERE id = 'b'",          // reads as 0
      "UPDATE slots SET delta = x'00' WHERE id = 'b'",         // reads as ''
      "UPDATE slots SET duration_ms = 'long' WHERE id = 'b'",  // not mapped at all
  };
  for (const char* change : loose) {
    SCOPED_TRACE(change);
    must(conn(), "DELETE FROM slots");
    for (int i = 0; i < 4; ++i) store(ordered(slot(std::string(1, static_cast<char>('a' + i)), at(0, 9 + i), 60), i));
    must(conn(), change);
    Slot b = ordered(slot("b", at(0, 10), 60, SlotStatus::Missed), 2);
    expect_stored_as_rewritten({ordered(slot("a", at(0, 9), 60), 1), b, ordered(slot("c", at(0, 11), 60), 3),
                                ordered(slot("d", at(0, 12), 60), 4)},
                               change);
  }
}

// Random rows and random new contents: shifted runs with shared orders,
// slots gone, new, moved in, changed, listed twice.
TEST_F(RowStoreTest, RandomContentsAreStoredAsARewriteStoresThem) {
  std::mt19937 rng(20);
  const auto roll = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    must(conn(), "DELETE FROM slots; DELETE FROM comments");
    const int count = 1 + roll(12);
    std::vector<Slot> row;
    for (int i = 0; i < count; ++i) {
      Slot s = ordered(slot("s" + std::to_string(i), at(roll(3), 8 + roll(10)), 30 + 30 * roll(3)), roll(count));
      if (roll(4) == 0) s.part_of = "s0";
      row.push_back(s);
      store(s);
      if (roll(3) == 0) {
        must(conn(), "INSERT INTO comments (id, slot_id, author_id, body, created_at) VALUES ('c" +
                         std::to_string(i) + "', '" + s.id + "', 'p1', 'x', 'y')");
      }
    }
    Slot elsewhere = slot("o", at(0, 7), 30);
    elsewhere.row_id = "row-p2";
    store(elsewhere);

    std::vector<Slot> listed;
    // Two amounts, so that runs moving by different amounts (or ways) meet.
    const int shift = roll(4) - 1;
    const int other_shift = roll(7) - 3;
    for (Slot s : row) {
      const int what = roll(10);
      if (what == 0) continue;  // gone
      if (what < 6) s.sort_order += roll(3) == 0 ? other_shift : shift;
      if (what == 6) s.sort_order = roll(count + 2);
      if (what == 7) s = place_slot(s, at(roll(3), 8 + roll(10)), s.duration_ms);
      if (what == 8) s.status = SlotStatus::Started;
      listed.push_back(s);
      if (roll(12) == 0) listed.push_back(ordered(s, s.sort_order + 1));
    }
    if (roll(3) == 0) listed.push_back(ordered(slot("new", at(1, 12), 30), roll(count + 1)));
    if (roll(3) == 0) listed.push_back(ordered(elsewhere, roll(count + 1)));
    expect_stored_as_rewritten(listed, "random");
  }
}

}  // namespace
}  // namespace tidemarrow::db
